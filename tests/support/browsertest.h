#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

class QWebEnginePage;
class QWebEngineView;

// Helpers for tests that host the browser in-process.

// Runs `script` in the page's main world and waits for its result.
QVariant runScript(QWebEnginePage* page, const QString& script);

// Centre of the first element that matches `selector`, in view coordinates; (-1, -1) when none.
QPoint elementCentre(QWebEnginePage* page, const QString& selector);

// A real left click at `at` (view coordinates), delivered to the widget that receives the page's
// input. On a client page, true once the page has seen it (a click the view could not take yet
// is sent again).
bool clickPoint(QWebEngineView* view, QPoint at);
// The same on the centre of that element.
bool clickElement(QWebEngineView* view, const QString& selector);

// Keys typed into the widget that receives the page's input.
void typeText(QWebEngineView* view, const QString& text);
// One key typed so. On a client page, true once the page has seen it (a key the view could not
// take yet, just after a load, is typed again).
bool typeKey(QWebEngineView* view, const QString& key);

// Stands in for the desktop's URL opener: a script that appends its argument count and its
// arguments to a file. Points CORVALIN_URL_OPENER at itself while it lives, and lets every start
// of this process's pages through OpenerThrottle::forPages() (what reaches it is what the pages'
// rules pass on).
class RecordingOpener final
{
public:
    RecordingOpener();
    ~RecordingOpener();

    // One entry per start: "<argc>|<arg1>|<arg2>...".
    QStringList calls() const;

private:
    QTemporaryDir m_dir;
};

// main() for browser tests: a temporary home first (the browser profile lives in it), then the
// engine's process set-up, then the application.
#define CORVALIN_BROWSER_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestHome home;                                                                             \
        prepareBrowserTest();                                                                      \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

void prepareBrowserTest();
