#include "debuggingports.h"

#include <QTest>

using namespace ostrivan;

class DebuggingPortsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutRemoteDebugging_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("none") << QByteArray() << QByteArray();
        QTest::newRow("other flags stay as written")
            << QByteArray(R"(--host-resolver-rules="MAP ostrivan.test:443 127.0.0.1:8443" --lang=en)")
            << QByteArray(R"(--host-resolver-rules="MAP ostrivan.test:443 127.0.0.1:8443" --lang=en)");
        QTest::newRow("port") << QByteArray("--remote-debugging-port=9222") << QByteArray();
        QTest::newRow("pipe and address among others")
            << QByteArray("--lang=en  --remote-debugging-address=0.0.0.0\t--remote-debugging-pipe --no-first-run")
            << QByteArray("--lang=en --no-first-run");
        QTest::newRow("single dash") << QByteArray("-remote-debugging-port=9222") << QByteArray();
        QTest::newRow("Windows slash") << QByteArray("/remote-debugging-port=9222") << QByteArray();
        QTest::newRow("capitals") << QByteArray("--Remote-Debugging-Port=9222") << QByteArray();
        QTest::newRow("quoted") << QByteArray(R"("--remote-debugging-port=9222" --lang=en)") << QByteArray("--lang=en");
        // The engine drops quotes wherever they stand.
        QTest::newRow("quoted name") << QByteArray(R"(--"remote-debugging-port=1")") << QByteArray();
        QTest::newRow("quote inside the name")
            << QByteArray(R"(--re"mote-debugging-port=1" --lang=en)") << QByteArray("--lang=en");
        QTest::newRow("quote between the dashes") << QByteArray(R"(-"-remote-debugging-pipe")") << QByteArray();
        QTest::newRow("inside another flag's quotes stays")
            << QByteArray(R"(--user-agent="x --remote-debugging-port=1")")
            << QByteArray(R"(--user-agent="x --remote-debugging-port=1")");
    }

    void withoutRemoteDebugging()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, kept);
        QCOMPARE(ostrivan::withoutRemoteDebugging(flags), kept);
    }

    void closeDebuggingPorts_clearsTheEnvironment()
    {
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "9222");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=9223 --lang=en");
        ostrivan::closeDebuggingPorts();
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--lang=en"));
    }
};

QTEST_APPLESS_MAIN(DebuggingPortsTest)
#include "tst_debuggingports.moc"
