#include "login/loginpanel.h"

#include "login/launcherwindow.h"
#include "login/loginbrowser.h"
#include "platform/windowsystem.h"
#include "res/strings.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QPainter>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>

namespace {

constexpr QSize kPanelSize(1600, 800);
constexpr QRect kMinimizeRect(1325, 171, 24, 24);
constexpr QRect kCloseRect(1349, 153, 28, 28);
constexpr qreal kOpacity = 250.0 / 255.0;

// Ctrl with the select-all, copy, paste and cut keys goes to the page's own editing.
bool isEditingShortcut(const QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
        return true;
    default:
        return false;
    }
}

} // namespace

QRegion opaqueRegion(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // A picture drawn for a higher device pixel ratio gives the region in device-independent
    // pixels: a point belongs to it when any of its device pixels is not transparent.
    const int ratio = std::max(1, qRound(image.devicePixelRatio()));
    if (ratio > 1) {
        const QSize size = image.deviceIndependentSize().toSize();
        QImage coarse(size, QImage::Format_ARGB32);
        coarse.fill(Qt::transparent);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            auto* out =
                reinterpret_cast<QRgb*>(coarse.scanLine(std::min(y / ratio, size.height() - 1)));
            for (int x = 0; x < argb.width(); ++x) {
                if (qAlpha(line[x]) != 0)
                    out[std::min(x / ratio, size.width() - 1)] = 0xff000000u;
            }
        }
        return opaqueRegion(coarse);
    }
    QImage bits(argb.size(), QImage::Format_MonoLSB);
    bits.setColor(0, qRgb(255, 255, 255));
    bits.setColor(1, qRgb(0, 0, 0));
    bits.fill(0);
    // Bits written straight into the scan lines: setPixel per pixel made this a visible part of
    // the launcher's start (1600 x 800 pixels).
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = bits.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                out[x >> 3] |= uchar(1u << (x & 7));
        }
    }
    return QRegion(QBitmap::fromImage(bits));
}

LoginPanel::LoginPanel(QWidget* parent)
    : SkinWindow(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_launcher(qobject_cast<LauncherWindow*>(parent))
{
    setObjectName(QStringLiteral("loginPanel"));
    setWindowRole(QStringLiteral("corvalin-login-panel"));
    // Points outside the page and the buttons are left out of the shape, and are transparent
    // too: a compositor that draws the window whole (XWayland's under a Wayland compositor)
    // blends them away and shows the launcher's picture there.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(Texts::windowTitle());
}

LoginPanel::~LoginPanel()
{
    qApp->removeEventFilter(this);
    m_loginBrowser.reset();
}

bool LoginPanel::setUp()
{
    if (m_created)
        return false;
    m_created = true;
    m_minimizeButton = new PictureButton(this);
    m_minimizeButton->setObjectName(QStringLiteral("minimizeButton"));
    m_minimizeButton->setAccessibleName(Texts::minimiseButtonName());
    m_closeButton = new PictureButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAccessibleName(Texts::closeButtonName());
    connect(m_minimizeButton, &QPushButton::clicked, this, [this] {
        if (m_launcher)
            m_launcher->showMinimized();
    });
    connect(m_closeButton, &QPushButton::clicked, this, &LoginPanel::closeRequested);

    setGeometry(QRect(QPoint(0, 0), kPanelSize));
    setWindowOpacity(kOpacity);

    m_loginBrowser = std::make_unique<LoginBrowser>();
    m_loginBrowser->setHostWindow(this);
    connect(m_loginBrowser.get(), &LoginBrowser::gameAddressReached, this,
            &LoginPanel::takeNavigation);
    m_loginBrowser->placeInHost();
    m_loginBrowser->setDisplayRect(rect().adjusted(337, 175, -277, -99));
    m_loginBrowser->openLoginPage(Texts::portalPage());
    // Hidden until the first document has loaded.
    m_loginBrowser->setViewRect(QRect());

    m_minimizeButton->loadStateImages(Pictures::PanelMinimiseNormal, Pictures::PanelMinimiseHover,
                                      Pictures::PanelMinimisePressed);
    m_minimizeButton->setGeometry(kMinimizeRect);
    m_closeButton->loadStateImages(Pictures::PanelCloseNormal, Pictures::PanelCloseHover,
                                   Pictures::PanelClosePressed);
    m_closeButton->setGeometry(kCloseRect);

    // Keys of the panel and of everything inside it (the page included) pass through here first.
    qApp->installEventFilter(this);
    updateShape();
    return true;
}

void LoginPanel::followLauncher()
{
    if (!m_launcher || !m_created)
        return;
    setGeometry(QRect(m_launcher->screenPosition(), kPanelSize));
    // An owned window shows only while its owner does, and only once the owner is drawn.
    if (!m_launcher->isVisible() || m_launcher->isMinimized() || !m_launcher->paintedSinceShown())
        return;
    if (!isVisible() || isMinimized()) {
        // The first time after the program showed the launcher: mapped where the launcher was
        // then (see takeShownAt()), and moved once mapped if the window manager said otherwise
        // meanwhile.
        if (const std::optional<QPoint> shownAt = m_launcher->takeShownAt();
            shownAt && *shownAt != pos()) {
            move(*shownAt);
            QMetaObject::invokeMethod(this, &LoginPanel::followLauncher, Qt::QueuedConnection);
        }
        setWindowState(windowState() & ~Qt::WindowMinimized);
        // Mapped as a transient of the program's group rather than of the launcher: window
        // managers take the place such a window asks for, while one may place a window that
        // belongs to another mapped window wherever it likes (weston's XWayland one does, and
        // it looks at the owner only when it maps a window). The group's keeps it above the
        // launcher; once the window manager has it up (it activates it), it becomes the
        // launcher's own, stacked with the launcher's question boxes by their order.
        winId();
        if (QWindow* window = windowHandle())
            window->setTransientParent(nullptr);
        show();
        m_launcherOwned = false;
        Platform::WindowSystem::instance().setTransientFor(Platform::WindowId(winId()), 0);
    }
}

void LoginPanel::changeEvent(QEvent* event)
{
    SkinWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || m_launcherOwned ||
        !m_launcher)
        return;
    if (Platform::WindowSystem::instance().setTransientFor(Platform::WindowId(winId()),
                                                           Platform::WindowId(m_launcher->winId())))
        m_launcherOwned = true;
}

void LoginPanel::takeNavigation(const QString& url)
{
    // Only reported: the browser is still deciding on this navigation.
    emit handedOff(url);
}

bool LoginPanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this)
            return takesKey(widget, static_cast<QKeyEvent*>(event));
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // The page shows and hides itself: the panel's shape follows once the change is done.
        if (m_loginBrowser && watched == m_loginBrowser->view())
            QMetaObject::invokeMethod(this, &LoginPanel::updateShape, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}

bool LoginPanel::takesKey(QWidget* receiver, QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
        // Reaches neither the page nor the window.
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return forwardKeyToPage(receiver, event);
    default:
        if (isEditingShortcut(event))
            return forwardKeyToPage(receiver, event);
        // Enter included: it goes on to the focused page, never to a default button.
        return false;
    }
}

bool LoginPanel::forwardKeyToPage(QWidget* receiver, QKeyEvent* event)
{
    QWidget* document = m_loginBrowser ? m_loginBrowser->inputWidget() : nullptr;
    // Already on its way to the page; and keys the page gave back to the panel are not sent to
    // it again.
    if (!document || receiver == document || receiver == this || m_forwarding)
        return false;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), event->text(),
                   event->isAutoRepeat(), static_cast<quint16>(event->count()));
    m_forwarding = true;
    QApplication::sendEvent(document, &copy);
    m_forwarding = false;
    return copy.isAccepted();
}

void LoginPanel::updateShape()
{
    QRegion shape;
    if (m_loginBrowser && m_loginBrowser->view() && m_loginBrowser->view()->isVisibleTo(this))
        shape += m_loginBrowser->view()->geometry();
    const std::pair<PictureButton*, int> buttons[] = {
        {m_minimizeButton, Pictures::PanelMinimiseNormal},
        {m_closeButton, Pictures::PanelCloseNormal},
    };
    for (const auto& [button, picture] : buttons) {
        if (!button)
            continue;
        const QImage face = loadPicture(picture);
        if (!face.isNull())
            shape += opaqueRegion(face).translated(button->pos()) & button->geometry();
        else
            shape += button->geometry();
    }
    if (shape == m_shape && !mask().isEmpty())
        return;
    m_shape = shape;
    setMask(shape);
}

void LoginPanel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // The key colour's points are not drawn at all: left out of the shape, and fully
    // transparent where a compositor draws the window whole.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Under the round buttons the launcher's own art, so that their soft edges blend with it
    // and not with the key colour.
    if (m_launcher) {
        for (const PictureButton* button : {m_minimizeButton, m_closeButton}) {
            if (button) {
                // The source rectangle is in the picture's own pixels, finer on a @2x picture.
                const QImage& art = m_launcher->background();
                const qreal ratio = art.devicePixelRatio();
                const QRectF place(button->geometry());
                painter.drawImage(place, art,
                                  QRectF(place.topLeft() * ratio, place.size() * ratio));
            }
        }
    }
}
