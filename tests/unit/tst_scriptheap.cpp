#include "scriptheap.h"

#include <QTest>

using namespace ostrivan;

class ScriptHeapTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withScriptHeapLimit_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("limited");
        QTest::newRow("none") << QByteArray() << QByteArray("--js-flags=--max-old-space-size=256");
        QTest::newRow("blank") << QByteArray(" \t") << QByteArray("--js-flags=--max-old-space-size=256");
        QTest::newRow("after the others, as written")
            << QByteArray(R"(--host-resolver-rules="MAP a.test:443 127.0.0.1:8443" --lang=en)")
            << QByteArray(
                   R"(--host-resolver-rules="MAP a.test:443 127.0.0.1:8443" --lang=en --js-flags=--max-old-space-size=256)");
        QTest::newRow("script flags already set")
            << QByteArray("--lang=en --js-flags=--expose-gc") << QByteArray("--lang=en --js-flags=--expose-gc");
        QTest::newRow("quoted script flags already set")
            << QByteArray(R"("--js-flags=--max-old-space-size=1024 --trace-gc")")
            << QByteArray(R"("--js-flags=--max-old-space-size=1024 --trace-gc")");
    }

    void withScriptHeapLimit()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, limited);
        QCOMPARE(ostrivan::withScriptHeapLimit(flags, 256), limited);
    }

    void limitScriptHeap_setsTheEnvironmentOnce()
    {
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        limitScriptHeap();
        limitScriptHeap();
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
            QByteArray("--js-flags=--max-old-space-size=").append(QByteArray::number(kScriptHeapLimitMiB)));
    }
};

QTEST_GUILESS_MAIN(ScriptHeapTest)
#include "tst_scriptheap.moc"
