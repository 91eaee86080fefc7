#include "login/launcherwindow.h"

#include "login/loginbrowser.h"
#include "login/loginpanel.h"
#include "platform/process.h"
#include "res/strings.h"
#include "skin/pictures.h"
#include "skin/skintext.h"
#include "skin/windowdrag.h"
#include "update/fileversion.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace {

constexpr QSize kFallbackSize(1600, 800);
constexpr QRgb kVersionColour = 0xffcbae5b;

// The framework's centring: the middle of the work area, pulled back inside it when the window
// is larger.
QPoint centredInWorkArea(const QSize& size, const QRect& area)
{
    int x = area.left() + (area.width() - size.width()) / 2;
    int y = area.top() + (area.height() - size.height()) / 2;
    if (x < area.left())
        x = area.left();
    else if (x + size.width() > area.right() + 1)
        x = area.right() + 1 - size.width();
    if (y < area.top())
        y = area.top();
    else if (y + size.height() > area.bottom() + 1)
        y = area.bottom() + 1 - size.height();
    return {x, y};
}

} // namespace

LauncherWindow::LauncherWindow()
    : SkinWindow(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("launcherWindow"));
    // Per-pixel alpha: the picture's own transparency shows the desktop through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowRole(QStringLiteral("corvalin-launcher"));
    // Every visible point is a caption. The window follows the pointer itself rather than handing
    // the move to the window manager: some report the new place only when the move is over (or
    // not at all), and the panel must follow every step.
    new WindowDrag(this, this);
    connect(this, &SkinWindow::exitConfirmed, this, [this] { finish(Outcome::ExitConfirmed); });
    // The picture decodes on another thread while the browser engine starts up on this one (the
    // cache monitor's cookie mirror, started before setUp(), is the engine's first user): both
    // are a large part of the time until the login page shows. The screen's ratio is read here:
    // the screens belong to this thread.
    const qreal ratio = devicePixelRatioF();
    m_backgroundLoad =
        std::async(std::launch::async, [ratio] { return loadPicture(Pictures::Launcher, ratio); });
}

LauncherWindow::~LauncherWindow()
{
    delete m_loginPanel;
    m_loginPanel = nullptr;
}

void LauncherWindow::setUp()
{
    if (m_setUp)
        return;
    m_setUp = true;
    setWindowTitle(Texts::windowTitle());

    m_background = m_backgroundLoad.get();
    if (!m_background.isNull()) {
        // In device-independent pixels: the @2x picture makes a window of the same size.
        const QSize size = m_background.deviceIndependentSize().toSize();
        m_backgroundWidth = size.width();
        m_backgroundHeight = size.height();
    }
    fitToBackground();
    m_version = fileVersionText(Platform::executablePath());

    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        move(centredInWorkArea(size(), screen->availableGeometry()));

    m_loginPanel = new LoginPanel(this);
    m_loginPanel->setAsker(asker());
    connect(m_loginPanel, &LoginPanel::handedOff, this, &LauncherWindow::takeGameUrl);
    connect(m_loginPanel, &SkinWindow::exitConfirmed, this,
            [this] { finish(Outcome::ExitConfirmed); });
    m_loginPanel->setUp();
    connect(m_loginPanel->loginBrowser(), &LoginBrowser::firstDocumentLoaded, this,
            &LauncherWindow::loginPageLoaded);
    m_loginPanel->followLauncher();
}

void LauncherWindow::finish(Outcome outcome)
{
    if (m_outcome)
        return;
    m_outcome = outcome;
    hide();
    // From the event loop: a hand-off arrives while the browser is inside its navigation
    // callback, where the next window must not be built.
    QTimer::singleShot(0, this, [this] { emit finished(*m_outcome); });
}

void LauncherWindow::takeGameUrl(const QString& url)
{
    m_gameUrl = url;
    finish(Outcome::HandedOff);
}

void LauncherWindow::fitToBackground()
{
    if (m_backgroundWidth <= 0 || m_backgroundHeight <= 0) {
        // Without its picture the launcher is a plain frame of the usual size.
        setFixedSize(kFallbackSize);
        clearMask();
        return;
    }
    setFixedSize(m_backgroundWidth, m_backgroundHeight);
    setMask(opaqueRegion(m_background));
}

void LauncherWindow::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!m_background.isNull())
        painter.drawImage(0, 0, m_background);
    else
        painter.fillRect(rect(), QColor(0x1a, 0x14, 0x0e));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    if (!m_version.isEmpty()) {
        painter.setFont(SkinText::arialFont(10, false));
        painter.setPen(QColor::fromRgba(kVersionColour));
        const QString text =
            painter.fontMetrics().elidedText(m_version, Qt::ElideRight, kVersionBox.width());
        painter.drawText(kVersionBox, Qt::AlignRight | Qt::AlignVCenter, text);
    }
    if (!m_paintedSinceShown) {
        m_paintedSinceShown = true;
        // After this picture has gone out to the display server.
        QMetaObject::invokeMethod(this, &LauncherWindow::followWithPanel, Qt::QueuedConnection);
    }
}

void LauncherWindow::followWithPanel()
{
    if (m_loginPanel)
        m_loginPanel->followLauncher();
}

void LauncherWindow::moveEvent(QMoveEvent* event)
{
    SkinWindow::moveEvent(event);
    // The toolkit's place is the newer one: the launcher moved itself, or the window manager
    // said where it put it.
    m_placedAt.reset();
    followWithPanel();
}

void LauncherWindow::resizeEvent(QResizeEvent* event)
{
    SkinWindow::resizeEvent(event);
    followWithPanel();
}

void LauncherWindow::showEvent(QShowEvent* event)
{
    SkinWindow::showEvent(event);
    if (!m_placement) {
        m_placement =
            Platform::WindowSystem::instance().followPlacement(Platform::WindowId(winId()));
        if (m_placement)
            connect(m_placement.get(), &Platform::WindowEvents::moved, this, [this](QPoint at) {
                m_placedAt = at;
                followWithPanel();
            });
    }
    // Shown by the program: the panel follows the launcher's first picture (paintEvent()). A
    // window restored by the window manager may be shown again without a new picture.
    if (!event->spontaneous()) {
        m_paintedSinceShown = false;
        m_shownAt = screenPosition();
    }
}

void LauncherWindow::hideEvent(QHideEvent* event)
{
    SkinWindow::hideEvent(event);
    // The panel belongs to the launcher: it goes whenever the launcher goes.
    if (m_loginPanel)
        m_loginPanel->hide();
}

void LauncherWindow::changeEvent(QEvent* event)
{
    SkinWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_loginPanel)
        return;
    if (windowState() & Qt::WindowMinimized)
        m_loginPanel->hide();
    else
        followWithPanel();
}
