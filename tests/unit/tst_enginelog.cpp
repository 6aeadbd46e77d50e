#include "enginelog.h"

#include <QTest>

using namespace ostrivan;

class EngineLogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withEngineLog_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<EngineLog>("wanted");
        QTest::addColumn<QByteArray>("result");
        const QByteArray rules(R"(--host-resolver-rules="MAP a.test:443 127.0.0.1:8443")");
        QTest::newRow("fatal only") << QByteArray() << EngineLog::Fatal << QByteArray("--log-level=3");
        QTest::newRow("after the others, as written")
            << rules << EngineLog::Fatal << QByteArray(rules + " --log-level=3");
        QTest::newRow("before a lone --, after which the engine reads no switches") << QByteArray(
            "--lang=en -- --log-level=0") << EngineLog::Fatal << QByteArray("--lang=en --log-level=3 -- --log-level=0");
        QTest::newRow("errors: the engine's default") << rules << EngineLog::Errors << rules;
        QTest::newRow("everything") << QByteArray() << EngineLog::Everything
                                    << QByteArray("--enable-logging --log-level=0");
        QTest::newRow("a developer's level stays")
            << QByteArray("--log-level=1") << EngineLog::Fatal << QByteArray("--log-level=1");
        QTest::newRow("a developer's logging stays")
            << QByteArray("--enable-logging") << EngineLog::Fatal << QByteArray("--enable-logging");
        QTest::newRow("no logging, as a developer asked")
            << QByteArray("--disable-logging") << EngineLog::Everything << QByteArray("--disable-logging");
        QTest::newRow("a developer's verbosity stays")
            << QByteArray("--v=1") << EngineLog::Fatal << QByteArray("--v=1");
    }

    void withEngineLog()
    {
        QFETCH(QByteArray, flags);
        QFETCH(EngineLog, wanted);
        QFETCH(QByteArray, result);
        QCOMPARE(ostrivan::withEngineLog(flags, wanted), result);
    }
};

QTEST_APPLESS_MAIN(EngineLogTest)
#include "tst_enginelog.moc"
