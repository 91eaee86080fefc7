#include "demoportal.h"

#include <QCoreApplication>

#include <cstdio>

// corvalin-portal [PORT]: serves the demo portal on 127.0.0.1:PORT (0 or nothing: any free port)
// and prints "listening on 127.0.0.1:<port>" once it accepts connections.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    quint16 port = 0;
    if (argc > 1) {
        bool ok = false;
        const uint value = QString::fromLocal8Bit(argv[1]).toUInt(&ok);
        if (!ok || value > 65535) {
            std::fprintf(stderr, "usage: corvalin-portal [PORT]  (0 picks a free port)\n");
            return 2;
        }
        port = static_cast<quint16>(value);
    }

    DemoPortal portal;
    const quint16 bound = portal.listen(port);
    if (bound == 0) {
        std::fprintf(stderr, "corvalin-portal: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
