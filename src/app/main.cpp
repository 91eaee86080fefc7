#include "app/application.h"
#include "app/roleprocedures.h"
#include "platform/debugsink.h"
#include "platform/process.h"
#include "web/webprofile.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>

namespace {

// The toolkit's application object, made when the role says which kind it needs, and destroyed
// when main returns.
class ToolkitApplication final
{
public:
    // The toolkit sees only argv[0], so it can never take one of our arguments for one of its own
    // options.
    ToolkitApplication(int argc, char* argv[])
        : m_argc(argc > 0 ? 1 : 0)
        , m_argv(argv)
    {}

    void provide(bool windowSystem)
    {
        if (m_app && (m_windowSystem || !windowSystem))
            return;
        m_app.reset();
        if (windowSystem) {
            // Absolute window positions and embedding another process's window need X11.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "xcb");
            // The browser engine shares the toolkit's GL context; this must precede the
            // application. The browser sandbox: on for ordinary users, off (and said so) for root.
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
            prepareBrowserEngine();
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        } else {
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        }
        m_windowSystem = windowSystem;
        QCoreApplication::setApplicationName(
            QFileInfo(Platform::executablePath()).completeBaseName());
    }

private:
    int m_argc; // the toolkit keeps a reference to it
    char** m_argv;
    std::unique_ptr<QCoreApplication> m_app;
    bool m_windowSystem = false;
};

} // namespace

int main(int argc, char* argv[])
{
    Platform::installDebugOutput();
    // The role comes from the raw command line, before any window system is touched.
    ToolkitApplication toolkit(argc, argv);
    Application application(defaultRoleProcedures(),
                            [&toolkit](bool windowSystem) { toolkit.provide(windowSystem); });
    return application.run();
}
