#include "navigation/mainframeclaims.h"

#include <QTest>

using namespace ostrivan;
using namespace std::chrono_literals;

class MainFrameClaimsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takes_data();
    void takes();
    void aClaimIsUsedOnce();
    void theOldestGoFirst();
};

void MainFrameClaimsTest::takes_data()
{
    QTest::addColumn<QStringList>("claimed");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("lasting");
    QTest::addColumn<bool>("taken");

    const QString pay = QStringLiteral("https://till.example-shop.com/pay");
    QTest::newRow("claimed") << QStringList {pay} << pay << true << true;
    QTest::newRow("nobody claimed it") << QStringList {} << pay << true << false;
    QTest::newRow("another address claimed")
        << QStringList {QStringLiteral("https://till.example-shop.com/receipt")} << pay << true << false;
    QTest::newRow("the same path at another origin")
        << QStringList {QStringLiteral("https://pay.example-shop.com/pay")} << pay << true << false;
    QTest::newRow("claimed with a fragment, asked without")
        << QStringList {pay + QStringLiteral("#total")} << pay << true << true;
    QTest::newRow("another query") << QStringList {pay + QStringLiteral("?id=1")} << pay + QStringLiteral("?id=2")
                                   << true << false;
    QTest::newRow("claimed too long ago") << QStringList {pay} << pay << false << false;
}

void MainFrameClaimsTest::takes()
{
    QFETCH(QStringList, claimed);
    QFETCH(QString, requested);
    QFETCH(bool, lasting);
    QFETCH(bool, taken);

    MainFrameClaims claims(lasting ? 10s : 0ms);
    for (const QString &url : claimed)
        claims.claim(QUrl(url));
    QCOMPARE(claims.take(QUrl(requested)), taken);
}

void MainFrameClaimsTest::aClaimIsUsedOnce()
{
    // A page's one navigation lets one request through, not a window's
    // request for the same address after it.
    MainFrameClaims claims;
    const QUrl pay(QStringLiteral("https://till.example-shop.com/pay"));
    claims.claim(pay);
    claims.claim(pay);
    QVERIFY(claims.take(pay));
    QVERIFY(claims.take(pay));
    QVERIFY(!claims.take(pay));
}

void MainFrameClaimsTest::theOldestGoFirst()
{
    // Claims never taken (navigations the engine dropped) make room.
    MainFrameClaims claims;
    const QUrl first(QStringLiteral("https://till.example-shop.com/first"));
    claims.claim(first);
    for (int i = 0; i < 200; ++i)
        claims.claim(QUrl(QStringLiteral("https://till.example-shop.com/page/%1").arg(i)));
    QVERIFY(!claims.take(first));
    QVERIFY(claims.take(QUrl(QStringLiteral("https://till.example-shop.com/page/199"))));
}

QTEST_GUILESS_MAIN(MainFrameClaimsTest)
#include "tst_mainframeclaims.moc"
