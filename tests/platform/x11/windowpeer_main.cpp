// The other side for the window-message tests: a process with one message window. It prints
// "window <id>" once it serves it, and a line for each message that asks for one.
//   4000 sent:   answers param1 + param2, after printing "got 4000 <param1> <param2>"
//   4001 sent:   sends 4100 (param2, 0) to window param1, then answers param2 + 1; prints
//                "back <status> <answer>" once that send's reply arrives
//   4002 posted: sends 4101 (param2, 0) to window param1, prints "pong <status> <answer>" once
//                its reply arrives
//   4003 posted: prints "got 4003 <param1> <param2>"
//   4005 sent:   ends the process at once, without an answer
#include "platform/x11/windowmessages.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

using Platform::WindowMessages;

namespace {

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void replied(Platform::MessageReply* reply, const QByteArray& prefix)
{
    QObject::connect(reply, &Platform::MessageReply::finished,
                     [prefix](Platform::MessageReply::Status status, qint32 result) {
                         say(prefix + QByteArray::number(int(status)) + ' ' +
                             QByteArray::number(result));
                     });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    WindowMessages* messages = WindowMessages::application();
    const Platform::WindowId window = messages ? messages->createWindow() : 0;
    if (window == 0)
        return 2;
    messages->setHandler(
        window, [messages](quint32 number, quint32 param1, quint32 param2) -> qint32 {
            switch (number) {
            case 4000:
                say("got 4000 " + QByteArray::number(param1) + ' ' + QByteArray::number(param2));
                return qint32(param1 + param2);
            case 4001:
                replied(messages->send(param1, 4100, param2, 0), "back ");
                return qint32(param2 + 1);
            case 4002:
                replied(messages->send(param1, 4101, param2, 0), "pong ");
                return 0;
            case 4003:
                say("got 4003 " + QByteArray::number(param1) + ' ' + QByteArray::number(param2));
                return 0;
            case 4005:
                std::_Exit(0);
            default:
                return 0;
            }
        });
    say("window " + QByteArray::number(window));
    return app.exec();
}
