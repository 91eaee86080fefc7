// The game view's page dialogs in this process, on real pages of a maker's server (127.0.0.1) and
// another site's (127.0.0.2): the skinned box, found by its name, answers for the page; another
// site's frame is asked nothing; a page that asks again at once is stopped, one that asks on each
// of the player's keys is not; one question at a time in the process; the question before leaving.
#include "browsertest.h"
#include "launcherdriver.h"
#include "mainwnd/gameview.h"
#include "mainwnd/pagedialogbox.h"
#include "res/strings.h"
#include "settings/settings.h"
#include "skin/skinmessagebox.h"
#include "support/testhome.h"
#include "web/pagedialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

// A page whose functions ask, each after the call that started it has returned, and send the
// answer to its server as /result/<kind>/<answer>.
const QByteArray kAskingPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>game</p><script>"
    "function tell(what) { fetch('/result/' + what, { method: 'POST', cache: 'no-store' }); }"
    "function later(f) { setTimeout(f, 0); }"
    "function doAlert() { later(function () { alert('远征队已出发'); tell('alert/done'); }); }"
    "function doConfirm() { later(function () {"
    "  tell('confirm/' + (confirm('是否花费 100 金币？') ? 'ok' : 'cancel')); }); }"
    "function doPrompt() { later(function () { var a = prompt('为你的骑士命名', '金翼');"
    "  tell('prompt/' + (a === null ? 'cancel' : 'ok/' + encodeURIComponent(a))); }); }"
    "function storm(n) { later(function () { for (var i = 0; i < n; ++i) alert('again ' + i);"
    "  tell('storm/done'); }); }"
    "window.addEventListener('keydown', function () { alert('key'); tell('key/done'); });"
    "function guard() { window.onbeforeunload = function (e) { e.preventDefault();"
    "  e.returnValue = ''; return ''; }; tell('guard/on'); }"
    "</script></body></html>";

// Another site's page that asks as it loads, and says what it got.
const QByteArray kForeignAskingPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>"
    "alert('partner'); var c = confirm('partner?');"
    "fetch('/after/' + c, { method: 'POST', cache: 'no-store' });"
    "</script></body></html>";

// The game view in a window of its own, as the main window holds it.
struct Host
{
    Host()
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new GameView(&window);
        layout->addWidget(view);
        window.show();
    }
    QWidget window;
    GameView* view = nullptr;
};

// The page's box, once it is on the screen.
SkinMessageBox* openBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<SkinMessageBox*>(widget);
        if (box && box->objectName() == QLatin1String(PageDialogBox::kObjectName) &&
            box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class TestPageDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answeredInTheSkinnedBox_data();
    void answeredInTheSkinnedBox();
    void otherSitesAreNotAsked();
    void askingAgainAtOnceStops();
    void oneQuestionAtATime();
    void theQuestionBeforeLeaving();

private:
    bool load(Host& host, const QString& path, const FixtureServer* server = nullptr);
    int results(const QString& what) const
    {
        return m_maker->count(QStringLiteral("/result/") + what);
    }

    std::unique_ptr<FixtureServer> m_maker;
    std::unique_ptr<FixtureServer> m_other;
    // A second site of the maker's ([Setting] trustedsites): its pages have a renderer of their
    // own.
    std::unique_ptr<FixtureServer> m_second;
};

void TestPageDialogs::initTestCase()
{
    m_maker = std::make_unique<FixtureServer>();
    m_other = std::make_unique<FixtureServer>(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(m_maker->isListening() && m_other->isListening());
    qputenv("CORVALIN_PORTAL_URL", m_maker->baseUrl().toUtf8());
    m_maker->setPage(QStringLiteral("/game"), kAskingPage);
    m_maker->setPage(QStringLiteral("/framed"), "<!DOCTYPE html><html><body><iframe src=\"" +
                                                    m_other->baseUrl().toUtf8() +
                                                    "/asks\"></iframe></body></html>");
    m_other->setPage(QStringLiteral("/asks"), kForeignAskingPage);
    m_second = std::make_unique<FixtureServer>(QHostAddress(QStringLiteral("127.0.0.3")));
    QVERIFY(m_second->isListening());
    m_second->setPage(QStringLiteral("/game"), kAskingPage);
    QVERIFY(QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath()));
    Settings::setText(Settings::kTrustedSites, QStringLiteral("127.0.0.3"));
}

bool TestPageDialogs::load(Host& host, const QString& path, const FixtureServer* server)
{
    if (!QTest::qWaitForWindowExposed(&host.window))
        return false;
    QSignalSpy loaded(host.view->page(), &QWebEnginePage::loadFinished);
    host.view->navigate((server ? server : m_maker.get())->baseUrl() + path);
    return loaded.wait(30000) && loaded.first().first().toBool();
}

void TestPageDialogs::answeredInTheSkinnedBox_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("result");
    QTest::newRow("alert, Return") << "doAlert()"
                                   << "远征队已出发"
                                   << "" << Qt::Key_Return << "alert/done";
    QTest::newRow("alert, Esc") << "doAlert()"
                                << "远征队已出发"
                                << "" << Qt::Key_Escape << "alert/done";
    QTest::newRow("confirm, Return") << "doConfirm()"
                                     << "是否花费 100 金币？"
                                     << "" << Qt::Key_Return << "confirm/ok";
    QTest::newRow("confirm, Esc") << "doConfirm()"
                                  << "是否花费 100 金币？"
                                  << "" << Qt::Key_Escape << "confirm/cancel";
    QTest::newRow("prompt, the default") << "doPrompt()"
                                         << "为你的骑士命名"
                                         << "" << Qt::Key_Return << "prompt/ok/%E9%87%91%E7%BF%BC";
    QTest::newRow("prompt, typed") << "doPrompt()"
                                   << "为你的骑士命名"
                                   << "Knight 7" << Qt::Key_Return << "prompt/ok/Knight%207";
    QTest::newRow("prompt, Esc") << "doPrompt()"
                                 << "为你的骑士命名"
                                 << "Knight" << Qt::Key_Escape << "prompt/cancel";
}

void TestPageDialogs::answeredInTheSkinnedBox()
{
    QFETCH(QString, call);
    QFETCH(QString, message);
    QFETCH(QString, typed);
    QFETCH(Qt::Key, key);
    QFETCH(QString, result);
    Host host;
    QVERIFY(load(host, QStringLiteral("/game")));
    const int before = results(result);

    // The question runs events in a loop of its own until it is answered: what the player sees
    // and does happens inside it, from a timer.
    struct Seen
    {
        QString windowTitle, title, text, line;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget* owner = nullptr;
        bool cancelShown = false, input = false, lineFocused = false, waited = false;
    } seen;
    QTimer player;
    player.setInterval(20);
    connect(&player, &QTimer::timeout, this, [&] {
        SkinMessageBox* box = openBox();
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        player.stop();
        seen.windowTitle = box->windowTitle();
        seen.title = box->title();
        seen.text = box->text();
        seen.modality = box->windowModality();
        seen.owner = box->parentWidget();
        seen.cancelShown = box->findChild<QWidget*>(QStringLiteral("cancelButton"))->isVisible();
        seen.input = box->hasInput();
        // The page waits for the answer.
        seen.waited = results(result) == before;
        QWidget* target = box;
        if (auto* line = box->findChild<QLineEdit*>(QStringLiteral("inputLine"))) {
            seen.line = line->text();
            seen.lineFocused = QTest::qWaitFor([line] { return line->hasFocus(); }, 5000);
            QTest::keyClicks(line, typed);
            target = line;
        }
        QTest::keyClick(target, key);
    });
    player.start();
    runScript(host.view->page(), call);
    QTRY_COMPARE_WITH_TIMEOUT(results(result), before + 1, 20000);
    player.stop();
    QTRY_VERIFY(!openBox());

    QCOMPARE(seen.windowTitle, Texts::pageDialogTitle());
    QCOMPARE(seen.title, Texts::pageDialogTitle());
    QCOMPARE(seen.text, message);
    // Modal for the game's window alone, over it.
    QCOMPARE(seen.modality, Qt::WindowModal);
    QCOMPARE(seen.owner, &host.window);
    QVERIFY(seen.waited);
    const bool prompt = call == QLatin1String("doPrompt()");
    QCOMPARE(seen.input, prompt);
    QCOMPARE(seen.cancelShown, call != QLatin1String("doAlert()"));
    if (prompt) {
        QCOMPARE(seen.line, QStringLiteral("金翼"));
        QVERIFY(seen.lineFocused);
    }
}

void TestPageDialogs::otherSitesAreNotAsked()
{
    Host host;
    int asked = 0;
    host.view->page()->dialogs()->setAsker([&asked](PageDialogs*, const PageDialog&) {
        ++asked;
        return PageDialogAnswer{true, {}};
    });
    const int after = m_other->count(QStringLiteral("/after/false"));
    QVERIFY(load(host, QStringLiteral("/framed")));
    // The frame's alert closed at once and its confirm was cancelled, unasked.
    QTRY_COMPARE_WITH_TIMEOUT(m_other->count(QStringLiteral("/after/false")), after + 1, 20000);
    QCOMPARE(asked, 0);
    // The game's own page is asked.
    runScript(host.view->page(), QStringLiteral("document.location = '/game'"));
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(host.view->page(), QStringLiteral("typeof doConfirm")).toString() ==
            QLatin1String("function"),
        20000);
    const int ok = results(QStringLiteral("confirm/ok"));
    runScript(host.view->page(), QStringLiteral("doConfirm()"));
    QTRY_COMPARE_WITH_TIMEOUT(results(QStringLiteral("confirm/ok")), ok + 1, 20000);
    QCOMPARE(asked, 1);
}

void TestPageDialogs::askingAgainAtOnceStops()
{
    Host host;
    QList<PageDialog> asked;
    host.view->page()->dialogs()->setAsker([&asked](PageDialogs*, const PageDialog& dialog) {
        asked << dialog;
        return PageDialogAnswer{true, {}};
    });
    QVERIFY(load(host, QStringLiteral("/game")));

    // Ten alerts in a loop, each right after the answer: the first ones are asked, then no more,
    // and the page goes on.
    const int done = results(QStringLiteral("storm/done"));
    runScript(host.view->page(), QStringLiteral("storm(10)"));
    QTRY_COMPARE_WITH_TIMEOUT(results(QStringLiteral("storm/done")), done + 1, 20000);
    QCOMPARE(asked.size(), PageDialogs::kStormLength);
    QCOMPARE(asked.last().message, QStringLiteral("again 2"));
    QVERIFY(host.view->page()->dialogs()->isSuppressed());

    // Its next document asks again.
    QSignalSpy loaded(host.view->page(), &QWebEnginePage::loadFinished);
    host.view->refresh();
    QVERIFY(loaded.wait(30000));
    QVERIFY(!host.view->page()->dialogs()->isSuppressed());
    runScript(host.view->page(), QStringLiteral("doAlert()"));
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), PageDialogs::kStormLength + 1, 20000);

    // A question on each of the player's keys is the player's doing: each is asked.
    asked.clear();
    const int keys = results(QStringLiteral("key/done"));
    host.view->setFocus();
    for (int i = 0; i < 5; ++i) {
        QVERIFY(typeKey(host.view, QStringLiteral("k")));
        QTRY_COMPARE_WITH_TIMEOUT(results(QStringLiteral("key/done")), keys + i + 1, 20000);
    }
    QCOMPARE(asked.size(), 5);
}

void TestPageDialogs::oneQuestionAtATime()
{
    Host first;
    Host second;
    QVERIFY(load(first, QStringLiteral("/game")));
    // On another of the maker's sites: a renderer of its own, whose script can ask meanwhile.
    QVERIFY(load(second, QStringLiteral("/game"), m_second.get()));
    int open = 0;
    int mostOpen = 0;
    QStringList order;
    const auto asking = [&](const QString& who, const std::function<void()>& meanwhile) {
        return [&, who, meanwhile](PageDialogs*, const PageDialog&) {
            mostOpen = std::max(mostOpen, ++open);
            order << who;
            if (meanwhile)
                meanwhile();
            --open;
            return PageDialogAnswer{true, {}};
        };
    };
    second.view->page()->dialogs()->setAsker(asking(QStringLiteral("second"), {}));
    const auto secondAnswered = [this] {
        return m_second->count(QStringLiteral("/result/confirm/ok")) +
               m_second->count(QStringLiteral("/result/confirm/cancel"));
    };
    const int answered = secondAnswered();
    // The second page asks while the first page's question is open. Where the engine runs its
    // work in the question's loop, the second question arrives meanwhile and is answered at once,
    // unasked; where it does not (Qt 6.4), it reaches the client once the first is answered (the
    // wait ends unmet).
    first.view->page()->dialogs()->setAsker(asking(QStringLiteral("first"), [&] {
        second.view->page()->runJavaScript(QStringLiteral("doConfirm()"));
        (void)QTest::qWaitFor([&] { return secondAnswered() > answered; }, 3000);
    }));
    runScript(first.view->page(), QStringLiteral("doAlert()"));
    QTRY_COMPARE_WITH_TIMEOUT(secondAnswered(), answered + 1, 20000);
    QCOMPARE(mostOpen, 1);
    QCOMPARE(order.first(), QStringLiteral("first"));
}

void TestPageDialogs::theQuestionBeforeLeaving()
{
    Host host;
    QList<PageDialog::Kind> asked;
    bool leave = false;
    host.view->page()->dialogs()->setAsker([&](PageDialogs*, const PageDialog& dialog) {
        asked << dialog.kind;
        return PageDialogAnswer{leave, {}};
    });
    QVERIFY(load(host, QStringLiteral("/game")));
    // The engine asks before leaving only a page the player has used.
    QVERIFY(clickPoint(host.view, QPoint(20, 20)));
    runScript(host.view->page(), QStringLiteral("guard()"));
    QTRY_COMPARE_WITH_TIMEOUT(results(QStringLiteral("guard/on")), 1, 20000);

    // Staying: the page is not loaded again.
    const int loads = m_maker->count(QStringLiteral("/game"));
    host.view->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
    QCOMPARE(asked.first(), PageDialog::Kind::Leave);
    // Leaving: it is, once.
    leave = true;
    host.view->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(m_maker->count(QStringLiteral("/game")), loads + 1, 20000);
    QCOMPARE(asked, (QList<PageDialog::Kind>{PageDialog::Kind::Leave, PageDialog::Kind::Leave}));
}

CORVALIN_BROWSER_TEST_MAIN(TestPageDialogs)
#include "tst_pagedialogs.moc"
