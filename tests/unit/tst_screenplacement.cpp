#include "screenplacement.h"

#include <QTest>

using namespace ostrivan;

class TestScreenPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeOnScreens_data();
    void placeOnScreens();
    void cascade_data();
    void cascade();
    void internalScreens_data();
    void internalScreens();
};

namespace {
// A till's screen and a customer display to its right, as tills have them;
// the till's screen loses a panel at its foot.
const QList<QRect> kTill {QRect(0, 0, 1280, 760), QRect(1280, 0, 800, 480)};
} // namespace

void TestScreenPlacement::placeOnScreens_data()
{
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("asked");
    QTest::addColumn<QRect>("placed");

    QTest::newRow("wholly on the customer display") << kTill << QRect(1300, 10, 700, 400) << QRect(1300, 10, 700, 400);
    QTest::newRow("filling the customer display") << kTill << QRect(1280, 0, 800, 480) << QRect(1280, 0, 800, 480);
    QTest::newRow("wholly on the till's screen") << kTill << QRect(100, 50, 600, 400) << QRect(100, 50, 600, 400);
    QTest::newRow("mostly on the customer display, moved onto it")
        << kTill << QRect(1200, 0, 800, 480) << QRect(1280, 0, 800, 480);
    QTest::newRow("mostly on the till's screen, moved back onto it")
        << kTill << QRect(1000, 100, 400, 300) << QRect(880, 100, 400, 300);
    QTest::newRow("too big for the customer display, shrunk to it")
        << kTill << QRect(1290, 0, 1000, 700) << QRect(1280, 0, 800, 480);
    QTest::newRow("below the customer display, onto its foot")
        << kTill << QRect(1400, 600, 300, 100) << QRect(1400, 380, 300, 100);
    QTest::newRow("beyond every screen to the right, the nearest")
        << kTill << QRect(3000, 100, 300, 200) << QRect(1780, 100, 300, 200);
    QTest::newRow("left of every screen") << kTill << QRect(-900, 200, 300, 200) << QRect(0, 200, 300, 200);
    QTest::newRow("a screen to the left, at negative coordinates") << QList<QRect> {QRect(0, 0, 1280, 800),
        QRect(-1024, 0, 1024, 768)} << QRect(-1000, 20, 640, 480) << QRect(-1000, 20, 640, 480);
    QTest::newRow("no screens: as asked") << QList<QRect> {} << QRect(1300, 10, 700, 400) << QRect(1300, 10, 700, 400);
}

void TestScreenPlacement::placeOnScreens()
{
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, asked);
    QFETCH(QRect, placed);
    QCOMPARE(ostrivan::placeOnScreens(asked, areas), placed);
}

void TestScreenPlacement::cascade_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QList<QRect>>("open");
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QPoint>("placed");

    // Popups of one size centred on a till's screen, 24 px a step.
    const QRect screen(0, 0, 1280, 800);
    const QRect centred(190, 50, 900, 700);
    QTest::newRow("nothing open") << screen << QList<QRect> {} << centred << QPoint(190, 50);
    QTest::newRow("the till's window, filling the screen, is not in the way")
        << screen << QList<QRect> {screen} << centred << QPoint(190, 50);
    QTest::newRow("a popup at the same place: one step down and right")
        << screen << QList<QRect> {centred} << centred << QPoint(214, 74);
    QTest::newRow("one there moved by its frame: the same place")
        << screen << QList<QRect> {centred.translated(3, -5)} << centred << QPoint(214, 74);
    QTest::newRow("two cascaded already: the third step")
        << screen << QList<QRect> {centred, centred.translated(24, 24)} << centred << QPoint(238, 98);
    QTest::newRow("a step beyond the screen's foot: back to its corner")
        << screen << QList<QRect> {centred, centred.translated(24, 24), centred.translated(48, 48)} << centred
        << QPoint(0, 0);
    QTest::newRow("the corner taken too: a step from it")
        << screen
        << QList<QRect> {centred, centred.translated(24, 24), centred.translated(48, 48), QRect(0, 0, 900, 700)}
        << centred << QPoint(24, 24);
    QTest::newRow("no free place: where it wanted")
        << QRect(0, 0, 96, 96) << QList<QRect> {QRect(0, 0, 48, 48), QRect(24, 24, 48, 48), QRect(48, 48, 48, 48)}
        << QRect(0, 0, 48, 48) << QPoint(0, 0);
}

void TestScreenPlacement::cascade()
{
    QFETCH(QRect, area);
    QFETCH(QList<QRect>, open);
    QFETCH(QRect, wanted);
    QFETCH(QPoint, placed);
    const QRect result = ostrivan::cascade(wanted, open, area, 24);
    QCOMPARE(result.topLeft(), placed);
    QCOMPARE(result.size(), wanted.size());
}

void TestScreenPlacement::internalScreens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("internal");

    QTest::newRow("laptop panel") << QStringLiteral("eDP-1") << true;
    QTest::newRow("older laptop panel") << QStringLiteral("LVDS1") << true;
    QTest::newRow("tablet panel") << QStringLiteral("DSI-1") << true;
    QTest::newRow("monitor on a cable") << QStringLiteral("HDMI-1") << false;
    QTest::newRow("display port") << QStringLiteral("DP-2") << false;
    QTest::newRow("Windows names none") << QStringLiteral("\\\\.\\DISPLAY1") << false;
    QTest::newRow("unnamed") << QString() << false;
}

void TestScreenPlacement::internalScreens()
{
    QFETCH(QString, name);
    QFETCH(bool, internal);
    QCOMPARE(isInternalScreen(name), internal);
}

QTEST_APPLESS_MAIN(TestScreenPlacement)
#include "tst_screenplacement.moc"
