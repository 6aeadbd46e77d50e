#include "navigation/trustedorigins.h"
#include "networkdevices.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

using Certificate = NetworkDevices::Certificate;
using Request = NetworkDevices::Request;

namespace {

// A digest made of one repeated byte, and its fingerprint as openssl prints it.
QByteArray digest(char byte)
{
    return QByteArray(32, byte);
}

QString fingerprint(char byte)
{
    return NetworkDevices::fingerprintText(digest(byte));
}

const NetworkDevices &devices()
{
    static const NetworkDevices listed({
        u"https://192.168.1.50="_s + fingerprint('\x5f'),
        u"https://agent.shop.lan:8043="_s + fingerprint('\x2a'),
        // The same printer model at the same address in another shop.
        u"https://192.168.1.50="_s + fingerprint('\x7e'),
    });
    return listed;
}

} // namespace

class NetworkDevicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fingerprintText()
    {
        QCOMPARE(NetworkDevices::fingerprintText(QByteArray::fromHex("5f2a009c")), u"5F:2A:00:9C"_s);
    }

    void check_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<char>("presented");
        QTest::addColumn<Certificate>("answer");

        QTest::newRow("listed, its certificate")
            << u"https://192.168.1.50/cgi-bin/epos/service.cgi"_s << '\x5f' << Certificate::Accepted;
        QTest::newRow("listed, port 443 named") << u"https://192.168.1.50:443/"_s << '\x5f' << Certificate::Accepted;
        QTest::newRow("listed, another certificate") << u"https://192.168.1.50/"_s << '\x2a' << Certificate::Refused;
        QTest::newRow("listed twice, the other certificate")
            << u"https://192.168.1.50/"_s << '\x7e' << Certificate::Accepted;
        QTest::newRow("listed twice, a third certificate")
            << u"https://192.168.1.50/"_s << '\x11' << Certificate::Refused;
        QTest::newRow("another device's second certificate")
            << u"wss://agent.shop.lan:8043/"_s << '\x7e' << Certificate::Refused;
        QTest::newRow("wss at the same host and port")
            << u"wss://agent.shop.lan:8043/agent"_s << '\x2a' << Certificate::Accepted;
        QTest::newRow("wss, another certificate") << u"wss://agent.shop.lan:8043/"_s << '\x5f' << Certificate::Refused;
        QTest::newRow("host in capitals") << u"https://AGENT.Shop.LAN:8043/"_s << '\x2a' << Certificate::Accepted;
        QTest::newRow("listed host, another port")
            << u"https://192.168.1.50:8443/"_s << '\x5f' << Certificate::NotListed;
        QTest::newRow("listed port, default port missing")
            << u"https://agent.shop.lan/"_s << '\x2a' << Certificate::NotListed;
        QTest::newRow("the next address") << u"https://192.168.1.51/"_s << '\x5f' << Certificate::NotListed;
        QTest::newRow("plain ws") << u"ws://agent.shop.lan:8043/"_s << '\x2a' << Certificate::NotListed;
        QTest::newRow("plain http") << u"http://192.168.1.50/"_s << '\x5f' << Certificate::NotListed;
    }

    void check()
    {
        QFETCH(QString, url);
        QFETCH(char, presented);
        QFETCH(Certificate, answer);
        QCOMPARE(devices().check(QUrl(url), digest(presented)), answer);
    }

    void entriesThatCannotBeReadListNothing_data()
    {
        QTest::addColumn<QString>("entry");

        QTest::newRow("short fingerprint") << u"https://192.168.1.50=5F:2A"_s;
        QTest::newRow("no separators") << u"https://192.168.1.50="_s + QString::fromLatin1(digest('\x5f').toHex());
        QTest::newRow("http") << u"http://192.168.1.50="_s + fingerprint('\x5f');
        QTest::newRow("no fingerprint") << u"https://192.168.1.50"_s;
    }

    void entriesThatCannotBeReadListNothing()
    {
        QFETCH(QString, entry);
        QVERIFY(NetworkDevices({entry}).isEmpty());
    }

    void mayReach_data()
    {
        QTest::addColumn<QString>("initiator");
        QTest::addColumn<QString>("url");
        QTest::addColumn<Request>("request");
        QTest::addColumn<bool>("framesWithoutPowers");
        QTest::addColumn<bool>("goes");

        const QString printer = u"https://192.168.1.50/cgi-bin/epos/service.cgi"_s;
        const QString agent = u"wss://agent.shop.lan:8043/agent"_s;
        const QString shop = u"https://pos.shop-example.test"_s;
        QTest::newRow("the shop's fetch") << shop << printer << Request::Script << false << true;
        QTest::newRow("the shop's fetch, an advertisement in the page")
            << shop << printer << Request::Script << true << true;
        QTest::newRow("the shop's WebSocket") << shop << agent << Request::WebSocket << false << true;
        QTest::newRow("a WebSocket while an advertisement is in the page")
            << shop << agent << Request::WebSocket << true << false;
        QTest::newRow("a listed origin's fetch")
            << u"https://pay.provider.test"_s << printer << Request::Script << false << true;
        QTest::newRow("an advertisement's fetch")
            << u"https://ads.example"_s << printer << Request::Script << false << false;
        QTest::newRow("another host of the shop's site")
            << u"https://cdn.shop-example.test"_s << printer << Request::Script << false << false;
        QTest::newRow("no initiator") << QString() << printer << Request::Script << false << false;
        QTest::newRow("a frame or a page of the device") << shop << printer << Request::Other << false << false;
        QTest::newRow("an advertisement's request elsewhere")
            << u"https://ads.example"_s << u"https://ads.example/pixel"_s << Request::Other << true << true;
        QTest::newRow("a WebSocket elsewhere")
            << shop << u"wss://chat.example/"_s << Request::WebSocket << true << true;
        // The engine keeps a device's accepted certificate for its host: the
        // host's other ports are nobody's through the till.
        QTest::newRow("the shop's fetch, the device's other port")
            << shop << u"https://192.168.1.50:8443/admin"_s << Request::Script << false << false;
        QTest::newRow("an advertisement's fetch, the device's other port")
            << u"https://ads.example"_s << u"https://192.168.1.50:8443/admin"_s << Request::Script << false << false;
        QTest::newRow("a frame of the device's other port")
            << u"https://ads.example"_s << u"https://192.168.1.50:8443/"_s << Request::Other << true << false;
        QTest::newRow("a WebSocket to the device's other port")
            << shop << u"wss://agent.shop.lan:9000/"_s << Request::WebSocket << false << false;
        QTest::newRow("the device's host, plain http")
            << shop << u"http://192.168.1.50:8080/"_s << Request::Script << false << false;
    }

    void mayReach()
    {
        QFETCH(QString, initiator);
        QFETCH(QString, url);
        QFETCH(Request, request);
        QFETCH(bool, framesWithoutPowers);
        QFETCH(bool, goes);
        const TrustedOrigins trusted(QUrl(u"https://pos.shop-example.test"_s), {u"https://pay.provider.test"_s});
        QCOMPARE(devices().mayReach(QUrl(initiator), QUrl(url), request, framesWithoutPowers, trusted), goes);
    }
};

QTEST_GUILESS_MAIN(NetworkDevicesTest)
#include "tst_networkdevices.moc"
