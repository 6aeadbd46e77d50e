#include "trustboundary.h"

#include <QRegularExpression>
#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

class TrustBoundaryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What reaches the engine of what the environment says, and which
    // switches are named in the log.
    void withinTrustBoundary_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QStringList>("removed");
        const QByteArray rules = R"(--host-resolver-rules="MAP ostrivan.test:443 127.0.0.1:8443")";
        QTest::newRow("none") << QByteArray() << QByteArray() << QStringList();
        QTest::newRow("the tests' host mapping and others stay as written")
            << rules + " --lang=en --disable-gpu" << rules + " --lang=en --disable-gpu" << QStringList();
        QTest::newRow("remote debugging port")
            << QByteArray("--remote-debugging-port=9222") << QByteArray() << QStringList {u"remote-debugging-port"_s};
        QTest::newRow("pipe and address among others")
            << QByteArray("--lang=en  --remote-debugging-address=0.0.0.0 --remote-debugging-pipe --no-first-run")
            << QByteArray("--lang=en --no-first-run")
            << QStringList {u"remote-debugging-address"_s, u"remote-debugging-pipe"_s};
        QTest::newRow("certificate errors ignored")
            << rules + " --ignore-certificate-errors" << rules << QStringList {u"ignore-certificate-errors"_s};
        QTest::newRow("certificate errors ignored for given keys")
            << QByteArray("--ignore-certificate-errors-spki-list=AAAA,BBBB") << QByteArray()
            << QStringList {u"ignore-certificate-errors-spki-list"_s};
        QTest::newRow("insecure localhost")
            << QByteArray("--allow-insecure-localhost") << QByteArray() << QStringList {u"allow-insecure-localhost"_s};
        QTest::newRow("web security off")
            << QByteArray("--disable-web-security") << QByteArray() << QStringList {u"disable-web-security"_s};
        QTest::newRow("site isolation off")
            << QByteArray("--disable-site-isolation-trials --single-process") << QByteArray()
            << QStringList {u"disable-site-isolation-trials"_s, u"single-process"_s};
        QTest::newRow("site isolation's features off, the others stay off")
            << QByteArray("--disable-features=IsolateOrigins,site-per-process,Translate --lang=en")
            << QByteArray("--lang=en --disable-features=Translate") << QStringList {u"disable-features"_s};
        QTest::newRow("only site isolation's features: the switch goes")
            << QByteArray("--disable-features=IsolateOrigins") << QByteArray() << QStringList {u"disable-features"_s};
        QTest::newRow("insecure origin treated as secure")
            << QByteArray("--unsafely-treat-insecure-origin-as-secure=http://shop.test") << QByteArray()
            << QStringList {u"unsafely-treat-insecure-origin-as-secure"_s};
        QTest::newRow("mixed content and files reaching files")
            << QByteArray("--allow-running-insecure-content --allow-file-access-from-files") << QByteArray()
            << QStringList {u"allow-running-insecure-content"_s, u"allow-file-access-from-files"_s};
        QTest::newRow("the sandbox off, and parts of it, whatever the spelling")
            << rules + " --no-sandbox -disable-setuid-sandbox --disable-gpu-sandbox --disable-seccomp-filter-sandbox"
            << rules
            << QStringList {u"no-sandbox"_s, u"disable-setuid-sandbox"_s, u"disable-gpu-sandbox"_s,
                   u"disable-seccomp-filter-sandbox"_s};
        QTest::newRow("a switch that only names the sandbox stays")
            << QByteArray("--gpu-sandbox-failures-fatal=yes") << QByteArray("--gpu-sandbox-failures-fatal=yes")
            << QStringList();
        QTest::newRow("another user data folder")
            << QByteArray("--user-data-dir=/tmp/other") << QByteArray() << QStringList {u"user-data-dir"_s};
        QTest::newRow("the collector for pages, other script engine flags stay")
            << QByteArray("--js-flags=\"--max-old-space-size=4096 --expose_gc\"")
            << QByteArray("--js-flags=--max-old-space-size=4096") << QStringList {u"js-flags"_s};
        QTest::newRow("the collector after a tab, where the script engine splits too")
            << QByteArray("--js-flags=--stack-size=900\t--expose-gc") << QByteArray("--js-flags=--stack-size=900")
            << QStringList {u"js-flags"_s};
        QTest::newRow("the collector in the script engine's own syntax")
            << QByteArray("--js-flags=--allow-natives-syntax") << QByteArray() << QStringList {u"js-flags"_s};
        QTest::newRow("the collector under another name")
            << QByteArray("--js-flags=--expose-gc-as=collect") << QByteArray() << QStringList {u"js-flags"_s};
        QTest::newRow("named twice, logged once")
            << QByteArray("--ignore-certificate-errors --lang=en --ignore-certificate-errors")
            << QByteArray("--lang=en") << QStringList {u"ignore-certificate-errors"_s};
        QTest::newRow("single dash") << QByteArray("-disable-web-security") << QByteArray()
                                     << QStringList {u"disable-web-security"_s};
        QTest::newRow("Windows slash") << QByteArray("/ignore-certificate-errors") << QByteArray()
                                       << QStringList {u"ignore-certificate-errors"_s};
        QTest::newRow("capitals") << QByteArray("--Disable-Web-Security") << QByteArray()
                                  << QStringList {u"disable-web-security"_s};
        // The engine drops quotes wherever they stand.
        QTest::newRow("quoted") << QByteArray(R"("--remote-debugging-port=9222" --lang=en)") << QByteArray("--lang=en")
                                << QStringList {u"remote-debugging-port"_s};
        QTest::newRow("quote inside the name")
            << QByteArray(R"(--ign"ore-certificate-errors" --lang=en)") << QByteArray("--lang=en")
            << QStringList {u"ignore-certificate-errors"_s};
        QTest::newRow("quote between the dashes")
            << QByteArray(R"(-"-remote-debugging-pipe")") << QByteArray() << QStringList {u"remote-debugging-pipe"_s};
        QTest::newRow("inside another flag's quotes stays")
            << QByteArray(R"(--user-agent="x --disable-web-security")")
            << QByteArray(R"(--user-agent="x --disable-web-security")") << QStringList();
        QTest::newRow("a longer name is another switch")
            << QByteArray("--disable-web-security-warnings") << QByteArray("--disable-web-security-warnings")
            << QStringList();
    }

    void withinTrustBoundary()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, kept);
        QFETCH(QStringList, removed);
        const BoundedFlags bounded = ostrivan::withinTrustBoundary(flags);
        QCOMPARE(bounded.flags, kept);
        QCOMPARE(bounded.removed, removed);
    }

    void keepTrustBoundary_clearsTheEnvironmentAndSaysWhat()
    {
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "9222");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-certificate-errors --lang=en");
        QTest::ignoreMessage(
            QtWarningMsg, "Ignored QTWEBENGINE_REMOTE_DEBUGGING: no DevTools port is opened on a till");
        QTest::ignoreMessage(QtWarningMsg,
            "Ignored the engine switch --ignore-certificate-errors: it would widen what the till's pages may reach");
        ostrivan::keepTrustBoundary();
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--lang=en"));
    }
};

QTEST_APPLESS_MAIN(TrustBoundaryTest)
#include "tst_trustboundary.moc"
