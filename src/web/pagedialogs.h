#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class ClientPage;

// One question of a page's: alert(), confirm(), prompt(), or the one before the page is left
// (beforeunload, which the engine asks without the page's text).
struct PageDialog
{
    enum class Kind
    {
        Alert,
        Confirm,
        Prompt,
        Leave,
    };
    Kind kind = Kind::Alert;
    QUrl origin;         // of the frame that asks
    QString message;     // the page's text; empty for Leave
    QString defaultText; // what a prompt's line starts with
};

struct PageDialogAnswer
{
    bool ok = false; // OK; an alert's closing counts as OK
    QString text;    // a prompt's line
};

// The page dialogs of one client page. The engine asks them synchronously: the page's renderer
// waits, and the UI thread must run events until the player answers (a nested loop; the asker's
// part). So that no page can keep the player in them:
// - a question goes to the asker only from a frame on the maker's sites; other frames' are
//   answered at once, with Cancel (an alert closes), and only a debug line tells;
// - one question is open at a time in the whole process; one asked meanwhile is answered at once;
// - a page that asks again at once after each answer, without a key or click of the player's in
//   between, kStormLength times in a row, is asked nothing more until its next document.
// While a question is open the page must not be deleted (the engine's call that asks is still on
// the stack): isOpen() tells, and closeOpen() ends the question as Cancel.
class PageDialogs final : public QObject
{
    Q_OBJECT

public:
    // Puts `dialog` to the player and returns the answer, running events meanwhile. It must end
    // when closeRequested() is emitted, and must not touch `dialogs` once the page has gone (it
    // may be gone when the asker returns).
    using Asker = std::function<PageDialogAnswer(PageDialogs* dialogs, const PageDialog& dialog)>;

    // A question this soon after the previous answer counts as asked at once.
    static constexpr qint64 kStormGapMs = 1000;
    static constexpr int kStormLength = 3;

    explicit PageDialogs(ClientPage* page);
    ~PageDialogs() override;

    // Without one, the page's questions are the engine's own business (ClientPage leaves them to
    // its base class: the login panel's).
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    bool hasAsker() const { return bool(m_asker); }

    // The engine's questions, from ClientPage's overrides.
    PageDialogAnswer ask(const PageDialog& dialog);
    // The confirm() the engine asks for beforeunload carries its own English text: the one
    // question that is Leave.
    static bool isLeaveQuestion(const QString& message);

    bool isOpen() const { return m_open; }
    void closeOpen();
    // The page is asked nothing more until its next document.
    bool isSuppressed() const { return m_suppressed; }

signals:
    // The open question must end, as Cancel: the page navigates, its renderer ended, or it goes.
    void closeRequested();
    void opened(PageDialog::Kind kind);
    void closed(PageDialog::Kind kind, bool ok);

private:
    bool asksAtOnce() const;

    QPointer<ClientPage> m_page;
    Asker m_asker;
    bool m_open = false;
    bool m_suppressed = false;
    int m_quickRepeats = 0;
    bool m_playerSinceAnswer = false;
    QElapsedTimer m_sinceAnswer; // invalid before the first answer
};
