#include "serialgrants.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

namespace {

const QString kShop = u"https://pos.shop.example"_s;

SerialPortEntry usbPort(quint16 vendor, quint16 product)
{
    return {.key = u"usb:%1:%2:A1"_s.arg(vendor).arg(product),
        .path = u"/dev/ttyUSB0"_s,
        .label = u"Receipt printer"_s,
        .vendorId = vendor,
        .productId = product};
}

QVariantMap filter(std::optional<int> vendor, std::optional<int> product = {})
{
    QVariantMap numbers;
    if (vendor)
        numbers.insert(u"usbVendorId"_s, *vendor);
    if (product)
        numbers.insert(u"usbProductId"_s, *product);
    return numbers;
}

} // namespace

class SerialGrantsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filters_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QVariantList>("filters");
        QTest::addColumn<bool>("matches");

        QTest::newRow("no filters, USB port") << true << QVariantList {} << true;
        QTest::newRow("no filters, built-in port") << false << QVariantList {} << true;
        QTest::newRow("vendor") << true << QVariantList {filter(0x0416)} << true;
        QTest::newRow("other vendor") << true << QVariantList {filter(0x04b8)} << false;
        QTest::newRow("vendor and product") << true << QVariantList {filter(0x0416, 0x5011)} << true;
        QTest::newRow("vendor, other product") << true << QVariantList {filter(0x0416, 0x5012)} << false;
        QTest::newRow("second filter matches") << true << QVariantList {filter(0x04b8), filter(0x0416, 0x5011)} << true;
        QTest::newRow("built-in port, vendor filter") << false << QVariantList {filter(0x0416)} << false;
    }

    void filters()
    {
        QFETCH(bool, usb);
        QFETCH(QVariantList, filters);
        QFETCH(bool, matches);
        SerialPortEntry port = usbPort(0x0416, 0x5011);
        if (!usb) {
            port.vendorId.reset();
            port.productId.reset();
        }
        QCOMPARE(matchesSerialFilters(port, filters), matches);
    }

    void grantsOutliveTheProgramPerOrigin()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(u"serial-ports.json"_s);
        const SerialPortEntry printer = usbPort(0x0416, 0x5011);
        const SerialPortEntry scale = usbPort(0x1234, 0x0001);
        {
            SerialGrants grants(file);
            grants.grant(kShop, printer);
            grants.grant(kShop, scale);
            grants.revoke(kShop, scale.key);
        }
        SerialGrants again(file);
        QVERIFY(again.isGranted(kShop, printer.key));
        QVERIFY(!again.isGranted(kShop, scale.key));
        QVERIFY(!again.isGranted(u"https://pay.example"_s, printer.key));
        again.revoke(kShop, printer.key);
        QCOMPARE(SerialGrants(file).granted(kShop), QStringList {});
    }

    void aPortKnownByItsPathIsGivenForThisRunOnly()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(u"serial-ports.json"_s);
        const SerialPortEntry builtIn {.key = pathKey(u"/dev/ttyS0"_s),
            .path = u"/dev/ttyS0"_s,
            .label = u"ttyS0"_s,
            .vendorId = {},
            .productId = {}};
        const SerialPortEntry printer = usbPort(0x0416, 0x5011);
        {
            SerialGrants grants(file);
            grants.grant(kShop, builtIn);
            grants.grant(kShop, printer);
            QCOMPARE(grants.granted(kShop), QStringList({builtIn.key, printer.key}));
            grants.revoke(kShop, builtIn.key);
            QCOMPARE(grants.granted(kShop), QStringList {printer.key});
            grants.grant(kShop, builtIn);
        }
        // The next run: another device may be on that port now.
        QCOMPARE(SerialGrants(file).granted(kShop), QStringList {printer.key});
    }

    void portsKeptByTheirPathBeforeAreNotGivenAgain()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(u"serial-ports.json"_s);
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // An earlier version kept ports by their path too.
        const QJsonObject shop {{u"path:/dev/ttyS0"_s, QJsonObject {{u"label"_s, u"ttyS0"_s}}},
            {u"usb:0416:5011:A1"_s, QJsonObject {{u"label"_s, u"Receipt printer"_s}}}};
        const QJsonObject pay {{u"path:/dev/ttyS1"_s, QJsonObject {}}};
        earlier.write(
            QJsonDocument(QJsonObject {{u"origins"_s, QJsonObject {{kShop, shop}, {u"https://pay.example"_s, pay}}}})
                .toJson());
        earlier.close();
        SerialGrants grants(file);
        QCOMPARE(grants.granted(kShop), QStringList {u"usb:0416:5011:A1"_s});
        QCOMPARE(grants.granted(u"https://pay.example"_s), QStringList {});
    }

    void aDamagedFileGrantsNothing()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(u"serial-ports.json"_s);
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"origins\": {\"https://pos.shop.example\": [");
        damaged.close();
        SerialGrants grants(file);
        QCOMPARE(grants.granted(kShop), QStringList {});
        grants.grant(kShop, usbPort(1, 2));
        QVERIFY(SerialGrants(file).isGranted(kShop, usbPort(1, 2).key));
    }
};

QTEST_APPLESS_MAIN(SerialGrantsTest)
#include "tst_serialgrants.moc"
