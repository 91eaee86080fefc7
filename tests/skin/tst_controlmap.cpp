#include "namedcontrols.h"
#include "platform/x11/connection.h"
#include "platform/x11/windowproperty.h"
#include "skin/controlmap.h"
#include "skin/picturebutton.h"
#include "skin/skinmessagebox.h"
#include "skin/skinwindow.h"

#include <QMap>
#include <QTest>

#include <memory>

// The named controls a skinned window publishes on its native window, read from the X server
// over a connection of the test's own, as another process reads them.

namespace {

using Controls = QMap<QString, QRect>;

// What the window's property says now; empty when it has none.
Controls published(const QWidget& window)
{
    static Platform::XConnection reader;
    const auto text = Platform::windowText(reader.get(), Platform::WindowId(window.internalWinId()),
                                           ControlMap::kProperty);
    Controls controls;
    if (!text)
        return controls;
    for (const QByteArray& line : text->split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 5)
            controls.insert(QString::fromUtf8(f[0]),
                            QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()));
    }
    return controls;
}

PictureButton* button(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* b = new PictureButton(parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    return b;
}

// A window of the shape the skinned windows have: buttons on the window and on a strip inside it.
struct Fixture
{
    Fixture()
    {
        window.setObjectName(QStringLiteral("fixtureWindow"));
        window.resize(400, 300);
        strip = new QWidget(&window);
        strip->setGeometry(0, 20, 400, 30);
        close = button(strip, QStringLiteral("closeButton"), QRect(370, 2, 28, 26));
        help = button(&window, QStringLiteral("helpButton"), QRect(10, 100, 60, 24));
        button(&window, QString(), QRect(10, 200, 60, 24)); // no name: not published
        hidden = button(&window, QStringLiteral("hiddenButton"), QRect(100, 200, 60, 24));
        hidden->hide();
    }
    SkinWindow window;
    QWidget* strip = nullptr;
    PictureButton* close = nullptr;
    PictureButton* help = nullptr;
    PictureButton* hidden = nullptr;
};

} // namespace

class TestControlMap final : public QObject
{
    Q_OBJECT

private slots:
    void publishedWhenShown();
    void followsTheButtons_data();
    void followsTheButtons();
    void questionBoxPublishesItsOwn();
};

void TestControlMap::publishedWhenShown()
{
    Fixture f;
    // Nothing is sent for a window that was never shown: it has no native window to carry it.
    QVERIFY(!f.window.testAttribute(Qt::WA_WState_Created));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const qreal r = f.window.devicePixelRatioF();
    const auto native = [r](const QRect& g) {
        return QRect(qRound(g.x() * r), qRound(g.y() * r), qRound(g.width() * r),
                     qRound(g.height() * r));
    };
    const Controls expected{
        {QStringLiteral("fixtureWindow"), native(QRect(0, 0, 400, 300))},
        {QStringLiteral("closeButton"), native(QRect(370, 22, 28, 26))},
        {QStringLiteral("helpButton"), native(QRect(10, 100, 60, 24))},
    };
    QTRY_COMPARE(published(f.window), expected);
}

void TestControlMap::followsTheButtons_data()
{
    QTest::addColumn<std::function<void(Fixture&)>>("change");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect"); // null: not listed

    QTest::newRow("button hidden")
        << std::function<void(Fixture&)>([](Fixture& f) { f.help->hide(); })
        << QStringLiteral("helpButton") << QRect();
    QTest::newRow("button shown") << std::function<void(Fixture&)>(
                                         [](Fixture& f) { f.hidden->show(); })
                                  << QStringLiteral("hiddenButton") << QRect(100, 200, 60, 24);
    QTest::newRow("button moved") << std::function<void(Fixture&)>(
                                         [](Fixture& f) { f.help->move(30, 120); })
                                  << QStringLiteral("helpButton") << QRect(30, 120, 60, 24);
    QTest::newRow("button resized")
        << std::function<void(Fixture&)>([](Fixture& f) { f.close->resize(40, 30); })
        << QStringLiteral("closeButton") << QRect(370, 22, 40, 30);
    QTest::newRow("button renamed") << std::function<void(Fixture&)>([](Fixture& f) {
        f.help->setObjectName(QStringLiteral("aboutButton"));
    }) << QStringLiteral("aboutButton")
                                    << QRect(10, 100, 60, 24);
    // The strip's buttons go with it, as the title bar's do in full screen.
    QTest::newRow("strip hidden") << std::function<void(Fixture&)>(
                                         [](Fixture& f) { f.strip->hide(); })
                                  << QStringLiteral("closeButton") << QRect();
    QTest::newRow("window resized")
        << std::function<void(Fixture&)>([](Fixture& f) { f.window.resize(500, 320); })
        << QStringLiteral("fixtureWindow") << QRect(0, 0, 500, 320);
}

void TestControlMap::followsTheButtons()
{
    QFETCH(std::function<void(Fixture&)>, change);
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTRY_VERIFY(published(f.window).contains(QStringLiteral("helpButton")));
    const qreal r = f.window.devicePixelRatioF();

    change(f);
    const auto matches = [&] {
        const Controls now = published(f.window);
        if (rect.isNull())
            return !now.contains(name) && now.contains(QStringLiteral("fixtureWindow"));
        return now.value(name) == QRect(qRound(rect.x() * r), qRound(rect.y() * r),
                                        qRound(rect.width() * r), qRound(rect.height() * r));
    };
    QTRY_VERIFY2(matches(), qPrintable(name));
}

void TestControlMap::questionBoxPublishesItsOwn()
{
    // A box over a window publishes its buttons on its own window; the owner lists none of them,
    // though the box is its child and both have a "closeButton".
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    SkinMessageBox box(&f.window);
    box.setButtons(SkinMessageBox::Buttons::OkOnly);
    box.present();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(unnamedButtons(box), QStringList());
    const qreal r = box.devicePixelRatioF();
    QTRY_COMPARE(published(box).keys(),
                 (QStringList{QStringLiteral("closeButton"), QStringLiteral("okButton"),
                              QStringLiteral("skinMessageBox")}));
    const QRect ok = box.findChild<PictureButton*>(QStringLiteral("okButton"))->geometry();
    QCOMPARE(published(box).value(QStringLiteral("okButton")),
             QRect(qRound(ok.x() * r), qRound(ok.y() * r), qRound(ok.width() * r),
                   qRound(ok.height() * r)));
    QTRY_COMPARE(published(f.window).value(QStringLiteral("closeButton")),
                 QRect(qRound(370 * r), qRound(22 * r), qRound(28 * r), qRound(26 * r)));
    QCOMPARE(published(f.window).size(), 3);
    box.done(QDialog::Accepted);
}

QTEST_MAIN(TestControlMap)
#include "tst_controlmap.moc"
