#include "navigation/trustedorigins.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

class TrustedOriginsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isTrusted_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");

        const QString shop = u"https://pos.shop-example.co.uk"_s;
        QTest::newRow("start origin") << shop << u"https://pos.shop-example.co.uk/till?x=1"_s << true;
        QTest::newRow("host in capitals") << shop << u"https://POS.Shop-Example.co.uk/"_s << true;
        QTest::newRow("same site, other host") << shop << u"https://auth.shop-example.co.uk/"_s << true;
        QTest::newRow("same site, its root") << shop << u"https://shop-example.co.uk/"_s << true;
        QTest::newRow("same site, other port") << shop << u"https://auth.shop-example.co.uk:8443/"_s << true;
        QTest::newRow("public suffix only") << shop << u"https://co.uk/"_s << false;
        QTest::newRow("sibling under the suffix") << shop << u"https://other-example.co.uk/"_s << false;
        QTest::newRow("name ending like the site") << shop << u"https://evilshop-example.co.uk/"_s << false;
        QTest::newRow("site as a subdomain elsewhere") << shop << u"https://shop-example.co.uk.evil.test/"_s << false;
        QTest::newRow("http on the start host") << shop << u"http://pos.shop-example.co.uk/"_s << false;
        QTest::newRow("wss") << shop << u"wss://pos.shop-example.co.uk/"_s << false;
        QTest::newRow("user information") << shop << u"https://clerk@pos.shop-example.co.uk/"_s << false;
        QTest::newRow("file") << shop << u"file:///etc/passwd"_s << false;
        QTest::newRow("custom scheme") << shop << u"ms-officecmd:pos.shop-example.co.uk"_s << false;
        QTest::newRow("blob of the site") << shop << u"blob:https://pos.shop-example.co.uk/6f1c"_s << true;
        QTest::newRow("blob of another site") << shop << u"blob:https://evil.test/6f1c"_s << false;
        QTest::newRow("data") << shop << u"data:text/html,hello"_s << false;
        QTest::newRow("listed provider") << shop << u"https://login.provider.test/authorize"_s << true;
        QTest::newRow("listed provider, other host") << shop << u"https://www.provider.test/"_s << false;
        QTest::newRow("listed port") << shop << u"https://pay.provider.test:8443/checkout"_s << true;
        QTest::newRow("listed port missing") << shop << u"https://pay.provider.test/checkout"_s << false;
        QTest::newRow("listed, http") << shop << u"http://login.provider.test/"_s << false;

        // A site on a host that the Public Suffix List makes public: only
        // that host is the site's.
        const QString hosted = u"https://shop.github.io"_s;
        QTest::newRow("hosted: start") << hosted << u"https://shop.github.io/"_s << true;
        QTest::newRow("hosted: neighbour") << hosted << u"https://other.github.io/"_s << false;

        // An IP address or a single-label host: that origin alone.
        QTest::newRow("ip: start") << u"https://10.0.0.5"_s << u"https://10.0.0.5/"_s << true;
        QTest::newRow("ip: other port") << u"https://10.0.0.5"_s << u"https://10.0.0.5:8443/"_s << false;
        QTest::newRow("ip: neighbour") << u"https://10.0.0.5"_s << u"https://20.0.0.5/"_s << false;
        QTest::newRow("ip: same last labels") << u"https://127.0.0.1"_s << u"https://10.0.0.1/"_s << false;
        QTest::newRow("localhost: start") << u"https://localhost"_s << u"https://localhost/"_s << true;
        QTest::newRow("localhost: subdomain") << u"https://localhost"_s << u"https://a.localhost/"_s << false;
    }

    void isTrusted()
    {
        QFETCH(QString, start);
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        const TrustedOrigins origins(
            QUrl(start), {u"https://login.provider.test"_s, u"https://pay.provider.test:8443"_s});
        QCOMPARE(origins.isTrusted(QUrl(url)), trusted);
    }

    // Powers beyond showing a page: the start origin and the listed ones.
    void hasPowers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("powers");
        QTest::newRow("start origin") << u"https://pos.shop-example.co.uk/till"_s << true;
        QTest::newRow("start origin, its own port") << u"https://pos.shop-example.co.uk:443/"_s << true;
        QTest::newRow("start host, other port") << u"https://pos.shop-example.co.uk:8443/"_s << false;
        QTest::newRow("same site, other host: shown only") << u"https://auth.shop-example.co.uk/"_s << false;
        QTest::newRow("the site's root: shown only") << u"https://shop-example.co.uk/"_s << false;
        QTest::newRow("listed provider") << u"https://login.provider.test/authorize"_s << true;
        QTest::newRow("listed port") << u"https://pay.provider.test:8443/checkout"_s << true;
        QTest::newRow("blob of the start origin") << u"blob:https://pos.shop-example.co.uk/6f1c"_s << true;
        QTest::newRow("blob of another host of the site") << u"blob:https://auth.shop-example.co.uk/6f1c"_s << false;
        QTest::newRow("http on the start host") << u"http://pos.shop-example.co.uk/"_s << false;
        QTest::newRow("user information") << u"https://clerk@pos.shop-example.co.uk/"_s << false;
        QTest::newRow("elsewhere") << u"https://evil.test/"_s << false;
    }

    void hasPowers()
    {
        QFETCH(QString, url);
        QFETCH(bool, powers);
        const TrustedOrigins origins(QUrl(u"https://pos.shop-example.co.uk"_s),
            {u"https://login.provider.test"_s, u"https://pay.provider.test:8443"_s});
        QCOMPARE(origins.hasPowers(QUrl(url)), powers);
    }

    void nothingIsTrustedWithoutAStart() { QVERIFY(!TrustedOrigins().isTrusted(QUrl(u"https://pos.shop.example/"_s))); }

    void originOf_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::newRow("path and query dropped") << u"https://pay.example/x?y=1#z"_s << u"https://pay.example"_s;
        QTest::newRow("own port dropped") << u"https://pay.example:443/"_s << u"https://pay.example"_s;
        QTest::newRow("other port kept") << u"https://pay.example:8443/"_s << u"https://pay.example:8443"_s;
        QTest::newRow("http") << u"http://pay.example/"_s << u"http://pay.example"_s;
        QTest::newRow("user information dropped") << u"https://a:b@pay.example/"_s << u"https://pay.example"_s;
        QTest::newRow("blob") << u"blob:https://pay.example/6f1c"_s << u"https://pay.example"_s;
        QTest::newRow("no host") << u"mailto:till@shop.example"_s << u"mailto:"_s;
    }

    void originOf()
    {
        QFETCH(QString, url);
        QFETCH(QString, origin);
        QCOMPARE(TrustedOrigins::originOf(QUrl(url)), origin);
    }
};

QTEST_APPLESS_MAIN(TrustedOriginsTest)
#include "tst_trustedorigins.moc"
