// The launcher and its login panel in this process, against the demo portal: keys, the panel's
// shape, following the launcher, the exit question and the hand-off.

#include "browsertest.h"
#include "launcherdriver.h"
#include "login/launcherwindow.h"
#include "login/loginbrowser.h"
#include "login/loginpanel.h"
#include "namedcontrols.h"
#include "skin/picturebutton.h"
#include "skin/skinmessagebox.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "web/webprofile.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <functional>
#include <optional>

namespace {

// In the panel's own coordinates: x 337 to 1322 and y 175 to 700. shapes() allows the panel to
// show nothing outside this rectangle but its two buttons, which is why the minimise button at x
// 1325 has to be accounted for separately.
const QRect kDisplay(337, 175, 986, 526);

// Decimal text, the form in which xdotool and queryWindow take a window here. Asking for winId()
// makes Qt create the native window if there is none yet.
QString windowId(const QWidget* widget)
{
    return QString::number(widget->winId());
}

} // namespace

// Drives a real launcher window and its login panel inside the test process and checks what a user
// would meet. Each test hands a lambda to runLauncher, which builds a fresh launcher, waits for
// the login form, runs the lambda and returns the outcome. The lambda reaches the windows through
// m_launcher and m_panel, which are set only during that call, so whatever is needed afterwards
// must be copied out of it. Questions do not open a box: they land in m_questions and get
// m_answer. Checks on the final outcome belong after runLauncher.
class TestLoginPanel final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void shapes();
    void spaceAndEscapeAreSwallowed();
    void enterSubmitsTheForm();
    void editingShortcuts();
    void minimiseAndRestore();
    void declinedExit_data();
    void declinedExit();
    void acceptedExit_data();
    void acceptedExit();
    void handOff_data();
    void handOff();

private:
    // Sets a launcher up and shows it, runs `body` once both windows show and the login page has
    // loaded, then drops the launcher. Returns how the body ended it (empty when it did not).
    // Every question the windows ask is recorded in m_questions and answered with m_answer
    // (Cancel unless the body says otherwise).
    std::optional<LauncherWindow::Outcome> runLauncher(const std::function<void()>& body);
    // Both helpers go through m_panel without a null check, so call them only from inside a body
    // given to runLauncher.
    QWebEnginePage* page() const { return m_panel->loginBrowser()->page(); }
    // Keys are sent to this widget rather than to the view, since it is the one that takes the
    // page's input.
    QWidget* document() const { return m_panel->loginBrowser()->inputWidget(); }
    // Clicks a field of the page and waits until it has the focus.
    bool focusField(const QString& id);
    QString fieldValue(const QString& id) const;

    // Started once in initTestCase and shared by all the tests, so its address stays the same for
    // the whole run.
    PortalProcess m_portal;
    // Points to a local variable of runLauncher and is null outside it.
    LauncherWindow* m_launcher = nullptr;
    LoginPanel* m_panel = nullptr;
    QList<QStringList> m_questions; // title and text of each
    // Read at the moment a question is asked, so a body can change it at any time before it
    // triggers one.
    SkinMessageBox::Answer m_answer = SkinMessageBox::Answer::Cancel;
};

// The portal must be running before its address can be put in the environment, and both variables
// are in place before the first launcher is built.
void TestLoginPanel::initTestCase()
{
    QVERIFY(m_portal.start());
    qputenv("CORVALIN_PORTAL_URL", m_portal.baseUrl().toUtf8());
    qputenv("CORVALIN_UPDATE_URL", (m_portal.baseUrl() + QStringLiteral("/update")).toUtf8());
}

// The launchers of this process share one web profile, so the session that enterSubmitsTheForm
// opens would otherwise reach later tests, which wait for the username field.
void TestLoginPanel::init()
{
    // Every test starts logged out, at the login form.
    clientWebProfile()->cookieStore()->deleteAllCookies();
}

std::optional<LauncherWindow::Outcome>
TestLoginPanel::runLauncher(const std::function<void()>& body)
{
    // The questions and the answer are members and outlive a launcher; without this reset, one
    // data row's question or Ok answer would carry over into the next row.
    m_questions.clear();
    m_answer = SkinMessageBox::Answer::Cancel;
    LauncherWindow launcher;
    launcher.setAsker([this](QWidget*, const QString& title, const QString& text) {
        m_questions << QStringList{title, text};
        return m_answer;
    });
    // The spy is connected before setUp() so that an end reported at any later point is counted.
    QSignalSpy finished(&launcher, &LauncherWindow::finished);
    m_launcher = &launcher;
    launcher.setUp();
    launcher.show();
    m_panel = launcher.loginPanel();
    // QVERIFY and its relatives leave the enclosing function with a plain return, which does not
    // compile in a function that returns a value. Inside this void lambda a failed check skips the
    // body but still reaches the clean-up below. A check that fails in the body likewise leaves
    // only the body.
    [&] {
        QVERIFY(m_panel);
        QVERIFY(QTest::qWaitForWindowExposed(&launcher));
        // The panel follows once the launcher has drawn itself.
        QTRY_VERIFY(m_panel->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        // Loading the page takes far longer than showing a window, hence 30 seconds here and for
        // the form below instead of the default wait.
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->loginBrowser()->view()->isVisible(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            runScript(page(), QStringLiteral("!!document.getElementById('username')")).toBool(),
            30000);
        body();
    }();
    // Taken right after the body, while the launcher still exists; it is empty when nothing ended
    // the run.
    const std::optional<LauncherWindow::Outcome> outcome = launcher.outcome();
    // An end is reported once, with the outcome, from the event loop.
    if (outcome) {
        // The signal may still be pending when the body returns, so the count is polled, which
        // keeps the event loop turning. The windows must already be hidden by then. The value
        // carried by the signal has to match outcome().
        [&] {
            QVERIFY(!launcher.isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
            QCOMPARE(finished.first().first().value<LauncherWindow::Outcome>(), *outcome);
        }();
    }
    // The launcher is destroyed on return, so the pointers are cleared rather than left dangling.
    m_launcher = nullptr;
    m_panel = nullptr;
    return outcome;
}

// The id becomes the CSS selector "#id" for the click. The click can return before the page has
// moved its focus, so the active element is polled for up to 10 seconds; false means that the
// click failed or the focus did not arrive.
bool TestLoginPanel::focusField(const QString& id)
{
    if (!clickElement(m_panel->loginBrowser()->view(), u'#' + id))
        return false;
    return QTest::qWaitFor(
        [&] {
            return runScript(page(), QStringLiteral("document.activeElement.id")).toString() == id;
        },
        10000);
}

// The id is pasted into the script as it is, so it must not contain a quote. The page handles keys
// in its own time, so callers poll this value instead of reading it once.
QString TestLoginPanel::fieldValue(const QString& id) const
{
    return runScript(page(), QStringLiteral("document.getElementById('%1').value").arg(id))
        .toString();
}

void TestLoginPanel::shapes()
{
    runLauncher([&] {
        // The launcher is its picture's visible points; the panel the page and two buttons.
        QCOMPARE(m_launcher->size(), QSize(1600, 800));
        // The expected mask is computed from the picture in the source tree, so changing the
        // picture moves the expectation with it. The two points below pin one transparent corner
        // and one opaque spot by hand.
        const QImage art(sourcePath(QStringLiteral("src/res/png/319.png")));
        QCOMPARE(m_launcher->mask(), opaqueRegion(art));
        QVERIFY(!m_launcher->mask().contains(QPoint(0, 0)));
        QVERIFY(m_launcher->mask().contains(QPoint(330, 400)));

        const QRegion shape = m_panel->visibleShape();
        QCOMPARE(m_panel->mask(), shape);
        QVERIFY(shape.contains(kDisplay));
        const QRegion buttons =
            QRegion(m_panel->minimizeButton()->geometry()) + m_panel->closeButton()->geometry();
        // Taking the display and both buttons away from the shape must leave nothing, so no stray
        // part of the panel covers the launcher.
        QVERIFY((shape - kDisplay - buttons).isEmpty());
        QCOMPARE(m_panel->minimizeButton()->geometry(), QRect(1325, 171, 24, 24));
        QCOMPARE(m_panel->closeButton()->geometry(), QRect(1349, 153, 28, 28));
        QCOMPARE(unnamedButtons(*m_panel), QStringList());
        // These are the middles of the buttons: 1325 + 12, 171 + 12 for minimise and 1349 + 14,
        // 153 + 14 for close. The third point lies left of the display, which starts at x 337, and
        // must stay outside the panel's shape.
        QVERIFY(shape.contains(QPoint(1337, 183)));
        QVERIFY(shape.contains(QPoint(1363, 167)));
        QVERIFY(!shape.contains(QPoint(300, 400)));
        QCOMPARE(m_panel->windowOpacity(), 250.0 / 255.0);
        QCOMPARE(m_panel->geometry(), m_launcher->geometry());
    });
}

void TestLoginPanel::spaceAndEscapeAreSwallowed()
{
    runLauncher([&] {
        // The listener sits on the window in the capture phase, so it sees a key before any
        // element of the page could stop it. That tells a key which did not reach the page from
        // one the page merely ignored.
        runScript(page(),
                  QStringLiteral("window.seen = [];"
                                 "addEventListener('keydown', e => seen.push(e.key), true);"));
        QVERIFY(focusField(QStringLiteral("username")));
        QTest::keyClick(document(), Qt::Key_A);
        QTest::keyClick(document(), Qt::Key_Space);
        QTest::keyClick(document(), Qt::Key_Escape);
        // B is sent last as a marker: once "ab" is in the field, the space and Escape sent before
        // it have had their turn, and the list of seen keys can be compared without a further
        // wait.
        QTest::keyClick(document(), Qt::Key_B);
        QTRY_COMPARE_WITH_TIMEOUT(fieldValue(QStringLiteral("username")), QStringLiteral("ab"),
                                  10000);
        QCOMPARE(runScript(page(), QStringLiteral("seen.join(',')")).toString(),
                 QStringLiteral("a,b"));

        // Nor do these keys end anything when they reach the windows themselves.
        for (QWidget* target :
             {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_launcher)}) {
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
        }
        QVERIFY(m_launcher->isVisible());
        QVERIFY(m_panel->isVisible());
        QVERIFY(!m_launcher->outcome());
    });
}

void TestLoginPanel::enterSubmitsTheForm()
{
    runLauncher([&] {
        QVERIFY(focusField(QStringLiteral("username")));
        typeText(m_panel->loginBrowser()->view(), QStringLiteral("player"));
        // The password must not be typed until the focus has moved, or its first letters would end
        // up in the username field.
        QTest::keyClick(document(), Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(
            runScript(page(), QStringLiteral("document.activeElement.id")).toString(),
            QStringLiteral("password"), 10000);
        typeText(m_panel->loginBrowser()->view(), QStringLiteral("corvalin"));
        QTest::keyClick(document(), Qt::Key_Return);
        // Logging in leads only to the server list: both windows stay and there is no game address
        // yet.
        QTRY_COMPARE_WITH_TIMEOUT(page()->url().path(), QStringLiteral("/pc/servers.phtml"), 30000);
        QVERIFY(m_launcher->isVisible());
        QVERIFY(m_panel->isVisible());
        QVERIFY(m_launcher->gameUrl().isEmpty());
    });
}

void TestLoginPanel::editingShortcuts()
{
    runLauncher([&] {
        QVERIFY(focusField(QStringLiteral("username")));
        typeText(m_panel->loginBrowser()->view(), QStringLiteral("abc"));
        QTRY_COMPARE_WITH_TIMEOUT(fieldValue(QStringLiteral("username")), QStringLiteral("abc"),
                                  10000);
        auto ctrl = [&](Qt::Key key) {
            QTest::keyClick(document(), key, Qt::ControlModifier);
        };
        ctrl(Qt::Key_A);
        ctrl(Qt::Key_X);
        QTRY_COMPARE_WITH_TIMEOUT(fieldValue(QStringLiteral("username")), QString(), 10000);
        ctrl(Qt::Key_V);
        ctrl(Qt::Key_V);
        QTRY_COMPARE_WITH_TIMEOUT(fieldValue(QStringLiteral("username")), QStringLiteral("abcabc"),
                                  10000);
        // The field holds "abcabc", all selected and copied. End drops the selection and puts the
        // caret last, so the paste appends and gives four times "abc"; without it the paste would
        // replace the selection and leave "abcabc".
        ctrl(Qt::Key_A);
        ctrl(Qt::Key_C);
        QTest::keyClick(document(), Qt::Key_End);
        ctrl(Qt::Key_V);
        QTRY_COMPARE_WITH_TIMEOUT(fieldValue(QStringLiteral("username")),
                                  QStringLiteral("abcabcabcabc"), 10000);
    });
}

void TestLoginPanel::minimiseAndRestore()
{
    runLauncher([&] {
        const QPoint where = m_launcher->pos();
        QTest::mouseClick(m_panel->minimizeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_launcher->isMinimized(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isVisible(), 30000);
        // Qt's own idea of the state is not enough here; the window system is asked too, and
        // reports a minimised window as Iconic.
        QTRY_COMPARE_WITH_TIMEOUT(queryWindow(windowId(m_launcher)).wmState,
                                  QStringLiteral("Iconic"), 30000);

        // Restored by the program (a taskbar's restore through the window manager is driven
        // against the real client in tst_launcherrun).
        m_launcher->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!m_launcher->isMinimized(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->isVisible(), 30000);
        QCOMPARE(m_launcher->pos(), where);
        // Both positions come from the window system and may settle at different moments, so they
        // are polled until they agree; only then is Qt's geometry for the panel compared.
        QTRY_COMPARE_WITH_TIMEOUT(queryWindow(windowId(m_panel)).geometry,
                                  queryWindow(windowId(m_launcher)).geometry, 30000);
        QCOMPARE(m_panel->geometry(), QRect(where, QSize(1600, 800)));
    });
}

void TestLoginPanel::declinedExit_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("Alt+F4 on the panel") << "panel";
    QTest::newRow("Alt+F4 on the launcher") << "launcher";
}

void TestLoginPanel::declinedExit()
{
    QFETCH(QString, how);
    runLauncher([&] {
        // Address and geometry are noted before the question so that a declined exit can be shown
        // to have changed neither.
        const QUrl url = page()->url();
        const QRect where = m_launcher->geometry();

        QVERIFY(m_questions.isEmpty());
        if (how == QLatin1String("button")) {
            QTest::mouseClick(m_panel->closeButton(), Qt::LeftButton);
        } else {
            const QWidget* target = how == QLatin1String("panel")
                                        ? static_cast<QWidget*>(m_panel)
                                        : static_cast<QWidget*>(m_launcher);
            // A real key press through the X server, so that a window manager can act on it; QTest
            // would hand the key straight to the widget. With --sync the tool waits for the window
            // to become active before it sends the key.
            runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowId(target),
                     QStringLiteral("key"), QStringLiteral("alt+F4")});
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_questions.size(), 1, 30000);
        QCOMPARE(m_questions.first(), (QStringList{QStringLiteral("关闭提示"),
                                                   QStringLiteral("是否退出《Corvalin》微端？")}));

        QVERIFY(m_launcher->isVisible());
        QVERIFY(m_panel->isVisible());
        QCOMPARE(m_launcher->geometry(), where);
        QCOMPARE(m_panel->geometry(), where);
        QCOMPARE(page()->url(), url);
        QVERIFY(m_panel->loginBrowser()->view()->isVisible());
        QVERIFY(!m_launcher->outcome());
    });
}

void TestLoginPanel::acceptedExit_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("Alt+F4 on the launcher") << "launcher";
}

void TestLoginPanel::acceptedExit()
{
    QFETCH(QString, how);
    const std::optional<LauncherWindow::Outcome> outcome = runLauncher([&] {
        // Must come before the click or key press, since runLauncher has reset the answer to
        // Cancel.
        m_answer = SkinMessageBox::Answer::Ok;
        if (how == QLatin1String("button"))
            QTest::mouseClick(m_panel->closeButton(), Qt::LeftButton);
        else
            runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                     windowId(m_launcher), QStringLiteral("key"), QStringLiteral("alt+F4")});
        QTRY_VERIFY_WITH_TIMEOUT(m_launcher->outcome().has_value(), 30000);
        QCOMPARE(m_questions.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isVisible(), 10000);
        QVERIFY(m_launcher->gameUrl().isEmpty());
    });
    // Compared outside the body because runLauncher also checks, after the body, that this end was
    // signalled once.
    QCOMPARE(outcome, std::optional(LauncherWindow::Outcome::ExitConfirmed));
}

// The rows are only emitted as signals and judged, not loaded, so nothing needs to listen on port
// 1. The second row differs from the third in the case of the marker alone and must not hand over.
void TestLoginPanel::handOff_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("no marker") << "http://127.0.0.1:1/pc/forum.phtml?x=1" << false;
    QTest::newRow("capitals") << "http://127.0.0.1:1/play?PLAY_GAMECODE=ab&server=2" << false;
    QTest::newRow("marker") << "http://127.0.0.1:1/play?play_gamecode=ab&server=2" << true;
}

void TestLoginPanel::handOff()
{
    QFETCH(QString, address);
    QFETCH(bool, handedOver);
    QString before;
    QString after;
    const std::optional<LauncherWindow::Outcome> outcome = runLauncher([&] {
        before = m_launcher->gameUrl();
        // As the page's browser reports a navigation of its main frame: every one, and the
        // game address besides.
        LoginBrowser* browser = m_panel->loginBrowser();
        emit browser->navigationRequested(address);
        // The second signal is sent only when the login policy judges the address as a hand-off,
        // here for a clicked link in the main frame. For the other rows the plain navigation
        // report stands alone and must leave the game address empty.
        if (NavigationPolicy(NavigationPolicy::Role::Login, MakerSites::forClient())
                .judge({QUrl(address), QWebEnginePage::NavigationTypeLinkClicked, true}) ==
            NavigationPolicy::Verdict::HandOff)
            emit browser->gameAddressReached(address);
        // Copied while the launcher still exists; m_launcher is null once runLauncher returns.
        after = m_launcher->gameUrl();
    });
    QVERIFY(before.isEmpty());
    QCOMPARE(outcome,
             handedOver ? std::optional(LauncherWindow::Outcome::HandedOff) : std::nullopt);
    // The address must arrive exactly as it was reported, query included.
    QCOMPARE(after, handedOver ? address : QString());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file
// rather than in a header.
CORVALIN_BROWSER_TEST_MAIN(TestLoginPanel)
#include "tst_loginpanel.moc"
