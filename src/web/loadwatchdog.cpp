#include "web/loadwatchdog.h"

#include "web/clientpage.h"
#include "web/logcategory.h"

LoadWatchdog::LoadWatchdog(ClientPage* page, Shown shown, std::chrono::milliseconds timeout)
    : QObject(page)
    , m_page(page)
    , m_timeout(timeout)
{
    m_timer.setSingleShot(true);
    // Precise: watches started one after another end in that order.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LoadWatchdog::expire);
    connect(page, &ClientPage::documentCompleted, &m_timer, &QTimer::stop);
    if (shown == Shown::WhenParsed)
        connect(page, &ClientPage::mainDocumentParsed, &m_timer, &QTimer::stop);
}

void LoadWatchdog::start()
{
    m_timer.start(m_timeout);
}

void LoadWatchdog::expire()
{
    if (!m_page)
        return;
    qCDebug(lcWeb).noquote() << QStringLiteral("页面%1秒内未显示:%2")
                                    .arg(double(m_timeout.count()) / 1000.0)
                                    .arg(m_page->address());
    emit timedOut();
}
