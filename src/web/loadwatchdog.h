#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class ClientPage;

// Tells its owner when a page it sent somewhere has shown nothing in time: a server that takes
// the request and never answers, a response that never ends, a page too large to arrive. The
// owner calls start() whenever it starts a navigation; when no document has shown within the
// timeout, timedOut() follows, and the owner ends the load: it stops it, or loads something else
// in its place (a stop followed at once by a new load could stop that load too, since the engine
// may hand the renderer the new document before the stop). What counts as shown is the owner's
// choice: a completed document (ClientPage::documentCompleted(), the engine's error page
// included), or already the main frame's parsed document (ClientPage::mainDocumentParsed()),
// for a page whose pictures and sounds may take long after it shows. Lives as a child of the page.
class LoadWatchdog final : public QObject
{
    Q_OBJECT

public:
    enum class Shown
    {
        WhenCompleted,
        WhenParsed, // or completed, whichever comes first
    };

    static constexpr std::chrono::milliseconds kDefaultTimeout{20000};

    LoadWatchdog(ClientPage* page, Shown shown,
                 std::chrono::milliseconds timeout = kDefaultTimeout);

    // For the watches started from now on.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // The owner has just started a navigation: the watch runs from now (again, when it ran).
    void start();
    // The watch ends without a report (what it watched will not come, or is watched anew later).
    void stop() { m_timer.stop(); }
    // Whether a watch runs: started, and nothing has shown since.
    bool isWatching() const { return m_timer.isActive(); }

signals:
    // The watched navigation showed nothing within the timeout; its load goes on.
    void timedOut();

private:
    void expire();

    QPointer<ClientPage> m_page;
    std::chrono::milliseconds m_timeout;
    QTimer m_timer;
};
