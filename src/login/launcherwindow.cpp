#include "login/launcherwindow.h"

#include "login/loginpanel.h"
#include "platform/process.h"
#include "res/strings.h"
#include "skin/gdiplusbitmap.h"
#include "skin/pictures.h"
#include "skin/skintext.h"
#include "update/fileversion.h"
#include "web/browsercache.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <future>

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
    : KeepOpenDialog(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowMinimizeButtonHint)
{
    // Per-pixel alpha: the picture's own transparency shows the desktop through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowRole(QStringLiteral("corvalin-launcher"));
}

LauncherWindow::~LauncherWindow()
{
    delete m_pLoginPanel;
    m_pLoginPanel = nullptr;
}

int LauncherWindow::doModal()
{
    if (!m_bInitialised)
        onInitDialog();
    // The dialog's own run, but not marked modal: window managers keep a modal window above the
    // windows of its group, which would put the launcher over its own panel. Nothing else of the
    // program is on screen while the launcher runs, so there is nothing to block.
    setResult(0);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    return result();
}

bool LauncherWindow::onInitDialog()
{
    m_bInitialised = true;
    // The picture decodes on another thread while the browser engine starts up on this one (the
    // cache monitor's cookie mirror is the engine's first user): both are a large part of the
    // time until the login page shows.
    auto background =
        std::async(std::launch::async, [] { return loadPngImage(Pictures::Launcher); });
    startCacheMonitor();
    setWindowTitle(Res::loadString(Res::IDS_WINDOW_TEXT));

    m_pBackground = background.get();
    if (m_pBackground && !m_pBackground->isNull()) {
        m_nBackgroundWidth = m_pBackground->width();
        m_nBackgroundHeight = m_pBackground->height();
    }
    drawLayeredBackground();
    m_strVersion = fileVersionText(Platform::executablePath());

    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        move(centredInWorkArea(size(), screen->availableGeometry()));

    m_pLoginPanel = new LoginPanel(this);
    m_pLoginPanel->createWindow();
    m_pLoginPanel->followLauncher();

    emit initialised();
    return true;
}

void LauncherWindow::drawLayeredBackground()
{
    if (m_nBackgroundWidth <= 0 || m_nBackgroundHeight <= 0) {
        // Without its picture the launcher is a plain frame of the usual size.
        setFixedSize(kFallbackSize);
        clearMask();
        return;
    }
    setFixedSize(m_nBackgroundWidth, m_nBackgroundHeight);
    setMask(opaqueRegion(*m_pBackground));
}

void LauncherWindow::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_pBackground && !m_pBackground->isNull())
        painter.drawImage(0, 0, *m_pBackground);
    else
        painter.fillRect(rect(), QColor(0x1a, 0x14, 0x0e));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    if (!m_strVersion.isEmpty()) {
        painter.setFont(SkinText::arialFont(10, false));
        painter.setPen(QColor::fromRgba(kVersionColour));
        const QString text =
            painter.fontMetrics().elidedText(m_strVersion, Qt::ElideRight, kVersionBox.width());
        painter.drawText(kVersionBox, Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

void LauncherWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // Every visible point is a caption. The window follows the pointer itself rather than
    // handing the move to the window manager: some report the new place only when the move is
    // over (or not at all), and the panel must follow every step.
    m_bManualDrag = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void LauncherWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bManualDrag && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QDialog::mouseMoveEvent(event);
}

void LauncherWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_bManualDrag = false;
    QDialog::mouseReleaseEvent(event);
}

void LauncherWindow::followWithPanel()
{
    if (m_pLoginPanel)
        m_pLoginPanel->followLauncher();
}

void LauncherWindow::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    followWithPanel();
}

void LauncherWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    followWithPanel();
}

void LauncherWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once the launcher's own window is on its way to the screen: the window manager takes the
    // panel as the launcher's own window only when the launcher is known to it first.
    QMetaObject::invokeMethod(this, &LauncherWindow::followWithPanel, Qt::QueuedConnection);
}

void LauncherWindow::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The panel belongs to the launcher: it goes whenever the launcher goes.
    if (m_pLoginPanel)
        m_pLoginPanel->hide();
}

void LauncherWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_pLoginPanel)
        return;
    if (windowState() & Qt::WindowMinimized)
        m_pLoginPanel->hide();
    else
        followWithPanel();
}
