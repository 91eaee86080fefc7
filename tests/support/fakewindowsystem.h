#pragma once

#include "platform/windowsystem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <map>

// A window system inside the test's process: windows are entries of a table, a message to one
// of them reaches its handler from the event loop, and every message is written down. A window
// may be told never to answer (its sends time out, after the time-out set here) or be removed
// (its watchers hear gone(), its senders Gone).
class FakeWindowSystem final : public QObject, public Platform::WindowSystem
{
    Q_OBJECT

public:
    FakeWindowSystem();
    // Takes the process's place for its lifetime.
    ~FakeWindowSystem() override;

    Platform::WindowId addWindow(Platform::WindowId parent = 0, QSize size = {});
    void removeWindow(Platform::WindowId window);
    void setAnswering(Platform::WindowId window, bool answering);
    void resizeWindow(Platform::WindowId window, QSize size);
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // "send <to> <number> <param1> <param2>", "post …", "grab <frame> <keys>", in order.
    QStringList log;

    bool hasMessages() override { return true; }
    bool serve(Platform::WindowId window, MessageHandler handler) override;
    void stopServing(Platform::WindowId window) override;
    Platform::MessageReply* send(Platform::WindowId to, quint32 number, quint32 param1,
                                 quint32 param2) override;
    bool post(Platform::WindowId to, quint32 number, quint32 param1, quint32 param2) override;
    bool isWindow(Platform::WindowId window) override { return m_windows.count(window) > 0; }
    Platform::WindowId parentWindow(Platform::WindowId window) override;
    std::optional<QSize> windowSize(Platform::WindowId window) override;
    void sync() override {}
    bool setWindowNumber(Platform::WindowId window, const char* name, quint32 value) override;
    std::optional<quint32> windowNumber(Platform::WindowId window, const char* name) override;
    void grabFrameKeys(Platform::WindowId frame, const QList<QKeyCombination>& keys) override;
    std::unique_ptr<Platform::WindowEvents> watchConfigure(Platform::WindowId window) override;
    std::unique_ptr<Platform::WindowEvents> watchWindow(Platform::WindowId window,
                                                        const char* property) override;
    std::unique_ptr<Platform::WindowEvents> followPlacement(Platform::WindowId window) override;
    void setInitialStateNormal(Platform::WindowId) override {}
    bool windowManagerPublishesWorkArea() override { return true; }
    bool setTransientFor(Platform::WindowId, Platform::WindowId) override { return true; }

private:
    struct Window
    {
        Platform::WindowId parent = 0;
        QSize size;
        MessageHandler handler;
        bool answering = true;
        QHash<QByteArray, quint32> numbers;
    };
    struct Watch
    {
        Platform::WindowId window = 0;
        QByteArray property;
        QPointer<Platform::WindowEvents> events;
    };

    Window* window(Platform::WindowId id);
    std::unique_ptr<Platform::WindowEvents> addWatch(Platform::WindowId window,
                                                     const QByteArray& property);

    std::map<Platform::WindowId, Window> m_windows;
    QList<Watch> m_watches;
    // Sends to windows that do not answer, until their time is over.
    QList<std::pair<Platform::WindowId, QPointer<Platform::MessageReply>>> m_unanswered;
    Platform::WindowId m_nextId = 0x100;
    int m_timeoutMs = kSendTimeoutMs;
};
