#include "mainwnd/busyoverlay.h"
#include "mainwnd/gameview.h"
#include "mainwnd/mainwindow.h"
#include "mainwnd/titlebar.h"
#include "mainwnd/trayicon.h"
#include "mainwndtest.h"
#include "skin/picturebutton.h"
#include "support/portalprocess.h"
#include "support/testhome.h"
#include "web/browsercache.h"
#include "web/webprofile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include "browsertest.h"

// The manual cache cleaning from the main window: the overlay over the window while the worker
// runs, hidden by the worker's command whatever happened.
class TestManualCleaning final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttonCoversWindowUntilDone();
    void missingCacheFolder();
    void twoCleaningsAtOnce();

private:
    BusyOverlay* overlay() const { return m_dlg->findChild<BusyOverlay*>(); }

    PortalProcess m_portal;
    QString m_gameUrl;
    MainWindow* m_dlg = nullptr;
};

void TestManualCleaning::initTestCase()
{
    QVERIFY(m_portal.start());
    m_gameUrl = loginAndPickServer(m_portal);
    QVERIFY(m_gameUrl.contains(QStringLiteral("play_gamecode")));
}

void TestManualCleaning::init()
{
    m_dlg = new MainWindow;
    QVERIFY(m_dlg->initialise(m_gameUrl));
    // Created at initialisation, hidden.
    QVERIFY(overlay());
    QVERIFY(!overlay()->isVisible());
    QSignalSpy loaded(m_dlg->gameView(), &QWebEngineView::loadFinished);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg, 20000));
    QVERIFY(loaded.wait(30000));
    m_dlg->restore();
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->size(), QSize(1000, 700), 10000);
}

void TestManualCleaning::cleanup()
{
    delete m_dlg;
    m_dlg = nullptr;
}

void TestManualCleaning::buttonCoversWindowUntilDone()
{
    QSemaphore go;
    std::atomic<bool> cleaned = false;
    m_dlg->setCacheCleaningWork([&] {
        go.acquire();
        cleanBrowserCache();
        cleaned = true;
    });

    PictureButton* button = m_dlg->titleBar()->button(TitleBar::ClearCacheButton);
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);

    // Over the whole restored window, title strip included, animating.
    BusyOverlay* pane = overlay();
    QTRY_VERIFY(pane->isVisible());
    QTRY_COMPARE(pane->frameGeometry(), m_dlg->frameGeometry());
    QCOMPARE(pane->frameRect(), QRect(488, 298, 23, 23));
    QCOMPARE(pane->textRect(), QRect(400, 334, 200, 31));
    QVERIFY(pane->isAnimating());
    const int step = pane->frameStep();
    QTRY_VERIFY_WITH_TIMEOUT(pane->frameStep() != step, 5000);
    // The window stays responsive meanwhile.
    QTRY_VERIFY(!cleaned);

    go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!pane->isVisible(), 30000);
    QVERIFY(cleaned);
    QVERIFY(!pane->isAnimating());

    // The URL cache holds the session cookie alone now.
    EngineUrlCache cache;
    UrlCacheEntryBuffer buffer(1 << 16);
    quint32 size = 0;
    auto search = cache.findFirst(&buffer, &size);
    QStringList left;
    while (search) {
        left << buffer.entry().sourceUrl;
        if (!search->findNext(&buffer, &size))
            break;
    }
    for (const QString& url : left)
        QVERIFY2(url.startsWith(QLatin1String("Cookie:")), qPrintable(url));
}

void TestManualCleaning::missingCacheFolder()
{
    const QString folder = clientWebProfileFolder() + QStringLiteral("/cache");
    const QString aside = clientWebProfileFolder() + QStringLiteral("/cache-aside");
    QVERIFY(QDir().rename(folder, aside));
    DebugLines lines;

    // The real cleaning, from the tray menu's item.
    m_dlg->trayIcon()->clearCacheAction()->trigger();
    QVERIFY(overlay()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!overlay()->isVisible(), 30000);
    QVERIFY(!overlay()->isAnimating());
    QVERIFY(lines.lines().contains(
        QStringLiteral("*******第一次查找缓存:未找到缓存。************\r\n")));
    for (const QString& line : lines.lines())
        QVERIFY2(!line.startsWith(QStringLiteral("临时文件夹路径为")), qPrintable(line));

    QDir(folder).removeRecursively();
    QVERIFY(QDir().rename(aside, folder));
}

void TestManualCleaning::twoCleaningsAtOnce()
{
    QSemaphore first, second;
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    m_dlg->setCacheCleaningWork([&] {
        (started++ == 0 ? first : second).acquire();
        ++finished;
    });

    m_dlg->titleBar()->button(TitleBar::ClearCacheButton)->click();
    m_dlg->trayIcon()->clearCacheAction()->trigger();
    QTRY_COMPARE(started.load(), 2);
    QVERIFY(overlay()->isVisible());

    // Whichever ends first hides the pane; the other's end changes nothing.
    second.release();
    QTRY_VERIFY_WITH_TIMEOUT(!overlay()->isVisible(), 10000);
    QCOMPARE(finished.load(), 1);
    const int step = overlay()->frameStep();
    first.release();
    QTRY_COMPARE(finished.load(), 2);
    QVERIFY(!overlay()->isVisible());
    QVERIFY(!overlay()->isAnimating());
    QCOMPARE(overlay()->frameStep(), step);
}

CORVALIN_BROWSER_TEST_MAIN(TestManualCleaning)
#include "tst_busyoverlay_cleaning.moc"
