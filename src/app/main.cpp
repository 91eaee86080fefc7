#include "app/revivuapp.h"
#include "app/roleprocedures.h"
#include "login/webprofile.h"
#include "platform/process.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char* argv[])
{
    // Absolute window positions and embedding another process's window need X11.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The browser engine shares the toolkit's GL context; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser sandbox: on for ordinary users, off (and said so) for root.
    PrepareBrowserEngine();

    // The role comes from the raw command line; the toolkit sees only argv[0], so it can never
    // take one of our arguments for one of its own options.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QCoreApplication::setApplicationName(QFileInfo(Platform::executablePath()).completeBaseName());

    CRevivu_QxApp theApp(DefaultRoleProcedures());
    return theApp.Run();
}
