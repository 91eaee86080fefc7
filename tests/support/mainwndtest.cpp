#include "mainwndtest.h"

#include "browsertest.h"
#include "platform/debugsink.h"
#include "platform/x11/connection.h"
#include "support/portalprocess.h"
#include "web/webprofile.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <xcb/xcb.h>

#include <cstring>

namespace {

bool loadAndWait(QWebEnginePage& page, const std::function<void()>& start)
{
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    start();
    return finished.wait(30000) && finished.last().value(0).toBool();
}

QMutex g_linesLock;
QStringList g_lines;

} // namespace

QString loginAndPickServer(const PortalProcess& portal, int server)
{
    QWebEnginePage page(clientWebProfile());
    if (!loadAndWait(page, [&] {
            page.load(QUrl(portal.url(QStringLiteral("/pc/index.phtml?game=cvln"))));
        }))
        return {};
    // Already logged in: the portal goes straight to the server list.
    if (!page.url().path().contains(QStringLiteral("servers"))) {
        if (!loadAndWait(page, [&] {
                runScript(&page,
                          QStringLiteral("var f=document.querySelector('form');"
                                         "f.querySelector('[name=username]').value='player';"
                                         "f.querySelector('[name=password]').value='corvalin';"
                                         "f.submit();"));
            }))
            return {};
    }
    return runScript(&page, QStringLiteral("(function(){var a=document.querySelector('#server-%1');"
                                           "return a?a.href:'';})()")
                                .arg(server))
        .toString();
}

bool xdotool(const QStringList& args, QString* output)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    // The event loop keeps running meanwhile: the windows of this process must see the input
    // as it comes, not after the whole sequence.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool dragPointer(QPoint from, QPoint to)
{
    const QString pause = QStringLiteral("0.3");
    return xdotool({QStringLiteral("mousemove"), QString::number(from.x()),
                    QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                    QStringLiteral("sleep"), pause, QStringLiteral("mousemove"),
                    QString::number(from.x() + 20), QString::number(from.y() + 10),
                    QStringLiteral("sleep"), pause, QStringLiteral("mousemove"),
                    QString::number(to.x()), QString::number(to.y()), QStringLiteral("sleep"),
                    pause, QStringLiteral("mouseup"), QStringLiteral("1")});
}

void sendCloseRequest(Platform::WindowId window)
{
    xcb_connection_t* c = Platform::toolkitConnection();
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

QPoint pointerPosition()
{
    QString out;
    if (!xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")}, &out))
        return QCursor::pos();
    QPoint p;
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(QLatin1String("X=")))
            p.setX(line.mid(2).toInt());
        else if (line.startsWith(QLatin1String("Y=")))
            p.setY(line.mid(2).toInt());
    }
    return p;
}

DebugLines::DebugLines()
{
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=true"));
    Platform::setDebugObserver([](const QString& text) {
        QMutexLocker lock(&g_linesLock);
        g_lines << text;
    });
}

DebugLines::~DebugLines()
{
    Platform::setDebugObserver({});
    QLoggingCategory::setFilterRules(QStringLiteral("corvalin.debug=false"));
    clear();
}

QStringList DebugLines::lines() const
{
    QMutexLocker lock(&g_linesLock);
    return g_lines;
}

void DebugLines::clear()
{
    QMutexLocker lock(&g_linesLock);
    g_lines.clear();
}

TrayHost::TrayHost()
{
    // Top edge, so that menus opened from the icon drop downwards.
    m_process.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--SetDockType"),
                     QStringLiteral("true"), QStringLiteral("--SetPartialStrut"),
                     QStringLiteral("true"), QStringLiteral("--height"), QStringLiteral("24"),
                     QStringLiteral("--widthtype"), QStringLiteral("request")});
    m_process.waitForStarted(10000);
}

TrayHost::~TrayHost()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

int bytesAnsweredToAPlainProgram(const QString& socket, const QString& gameUrl)
{
    static const QString kProgram = QStringLiteral(R"PY(
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(20)
try:
    s.connect(sys.argv[1])
except OSError:
    print(-1)
    sys.exit(0)
body = b'{"game":"' + sys.argv[2].encode() + b'"}'
try:
    s.sendall(struct.pack('>I', len(body)) + body)
except OSError:
    pass
got = b''
try:
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
except OSError:
    pass
print(len(got))
)PY");
    QProcess plain;
    plain.start(QStringLiteral("python3"), {QStringLiteral("-c"), kProgram, socket, gameUrl});
    if (!plain.waitForFinished(30000) || plain.exitCode() != 0)
        return -1;
    bool ok = false;
    const int bytes = plain.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? bytes : -1;
}
