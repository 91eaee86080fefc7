#include "web/pagedialogs.h"

#include "web/clientpage.h"
#include "web/logcategory.h"

#include <QCoreApplication>

namespace {

// Questions open in the whole process.
int g_open = 0;

} // namespace

PageDialogs::PageDialogs(ClientPage* page)
    : QObject(page)
    , m_page(page)
{
    connect(page, &ClientPage::playerActivated, this, [this] { m_playerSinceAnswer = true; });
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        m_suppressed = false;
        m_quickRepeats = 0;
        closeOpen();
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &PageDialogs::closeOpen);
}

PageDialogs::~PageDialogs()
{
    if (!m_open)
        return;
    // ask() finds the object gone and leaves the count alone.
    --g_open;
    emit closeRequested();
}

bool PageDialogs::isLeaveQuestion(const QString& message)
{
    // The engine's own words, as it translates them.
    return message ==
           QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes that "
                                       "you made may not be saved.");
}

void PageDialogs::closeOpen()
{
    if (m_open)
        emit closeRequested();
}

bool PageDialogs::asksAtOnce() const
{
    return m_sinceAnswer.isValid() && !m_playerSinceAnswer && m_sinceAnswer.elapsed() < kStormGapMs;
}

PageDialogAnswer PageDialogs::ask(const PageDialog& dialog)
{
    // Unasked, a page may be left (as a browser lets it, whose questions are suppressed); the
    // other questions are cancelled.
    const PageDialogAnswer unasked{dialog.kind == PageDialog::Kind::Leave, {}};
    const auto refuse = [&](const QString& why) {
        qCDebug(lcWeb).noquote() << QStringLiteral("页面对话框未显示:%1 %2")
                                        .arg(why, dialog.origin.toString(QUrl::RemoveUserInfo |
                                                                         QUrl::RemovePath));
        return unasked;
    };
    if (!m_asker || !m_page || !m_page->makerSites().contains(dialog.origin))
        return refuse(QStringLiteral("another site"));
    if (g_open > 0)
        return refuse(QStringLiteral("another question is open"));
    if (m_suppressed)
        return refuse(QStringLiteral("the page asks again at once"));
    if (m_sinceAnswer.isValid())
        m_quickRepeats = asksAtOnce() ? m_quickRepeats + 1 : 0;
    if (m_quickRepeats >= kStormLength) {
        m_suppressed = true;
        return refuse(QStringLiteral("the page asks again at once"));
    }

    m_open = true;
    ++g_open;
    emit opened(dialog.kind);
    const QPointer<PageDialogs> self(this);
    const PageDialogAnswer answer = m_asker(this, dialog);
    if (!self)
        return answer;
    m_open = false;
    --g_open;
    m_playerSinceAnswer = false;
    m_sinceAnswer.start();
    emit closed(dialog.kind, answer.ok);
    return answer;
}
