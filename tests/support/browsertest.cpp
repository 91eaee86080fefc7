#include "browsertest.h"

#include "web/clientpage.h"
#include "web/openerthrottle.h"
#include "web/webprofile.h"

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

void prepareBrowserTest()
{
    // No GPU and no network beyond loopback here: keep the engine from reaching out on its own.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-background-networking --disable-gpu");
    prepareBrowserEngine();
}

QVariant runScript(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    QEventLoop loop;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return result;
}

QPoint elementCentre(QWebEnginePage* page, const QString& selector)
{
    const QVariantList xy =
        runScript(page, QStringLiteral("(function(){var e=document.querySelector('%1');"
                                       "if(!e)return [-1,-1];e.scrollIntoView({block:'center'});"
                                       "var r=e.getBoundingClientRect();"
                                       "return [Math.round(r.left+r.width/2),"
                                       "Math.round(r.top+r.height/2)];})()")
                            .arg(selector))
            .toList();
    if (xy.size() != 2)
        return {-1, -1};
    return {xy[0].toInt(), xy[1].toInt()};
}

bool clickPoint(QWebEngineView* view, QPoint at)
{
    QWidget* input = view->focusProxy();
    if (at.x() < 0 || !input)
        return false;
    auto* clientPage = qobject_cast<ClientPage*>(view->page());
    if (!clientPage) {
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    // A click that comes before the view takes input (just after a load) is lost: the page's
    // observer tells, and only a click it never saw is repeated.
    QSignalSpy seen(clientPage, &ClientPage::playerActivated);
    for (int attempt = 0; attempt < 5 && seen.isEmpty(); ++attempt) {
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
        (void)seen.wait(3000);
    }
    return !seen.isEmpty();
}

bool clickElement(QWebEngineView* view, const QString& selector)
{
    return clickPoint(view, elementCentre(view->page(), selector));
}

void typeText(QWebEngineView* view, const QString& text)
{
    QTest::keyClicks(view->focusProxy(), text);
}

bool typeKey(QWebEngineView* view, const QString& key)
{
    auto* clientPage = qobject_cast<ClientPage*>(view->page());
    if (!clientPage) {
        typeText(view, key);
        return true;
    }
    QSignalSpy seen(clientPage, &ClientPage::playerActivated);
    for (int attempt = 0; attempt < 5 && seen.isEmpty(); ++attempt) {
        typeText(view, key);
        (void)seen.wait(3000);
    }
    return !seen.isEmpty();
}

RecordingOpener::RecordingOpener()
{
    const QString script = m_dir.filePath(QStringLiteral("opener.sh"));
    QFile file(script);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "line=\"$#\"\n"
                                  "for a in \"$@\"; do line=\"$line|$a\"; done\n"
                                  "printf '%s\\n' \"$line\" >> '%1'\n")
                       .arg(m_dir.filePath(QStringLiteral("calls.txt")))
                       .toUtf8());
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    qputenv("CORVALIN_URL_OPENER", script.toUtf8());
    // What it records is what the pages' rules let through; how often pages may start the
    // browser is the throttle's own test. Each start here comes a minute after the last.
    OpenerThrottle::forPages().setClock(
        [at = qint64(0)]() mutable { return at += OpenerThrottle::kWindowMs; });
}

RecordingOpener::~RecordingOpener()
{
    OpenerThrottle::forPages().setClock({});
    qunsetenv("CORVALIN_URL_OPENER");
}

QStringList RecordingOpener::calls() const
{
    QFile file(m_dir.filePath(QStringLiteral("calls.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
