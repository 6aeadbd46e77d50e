#include "scriptheap.h"

#include <QTest>

using namespace ostrivan;

class ScriptHeapTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withGarbageCollectionExposed_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("exposed");
        QTest::newRow("none") << QByteArray() << QByteArray("--js-flags=--expose-gc");
        QTest::newRow("after the others, as written")
            << QByteArray(R"(--host-resolver-rules="MAP a.test:443 127.0.0.1:8443" --lang=en)")
            << QByteArray(R"(--host-resolver-rules="MAP a.test:443 127.0.0.1:8443" --lang=en --js-flags=--expose-gc)");
        QTest::newRow("joins script flags already set, which the engine keeps")
            << QByteArray("--js-flags=--max-old-space-size=128 --lang=en")
            << QByteArray(R"(--lang=en "--js-flags=--max-old-space-size=128 --expose-gc")");
        QTest::newRow("only the last script flags count")
            << QByteArray(R"(--js-flags=--trace-gc "--js-flags=--max-old-space-size=1024 --stack-size=900")")
            << QByteArray(R"("--js-flags=--max-old-space-size=1024 --stack-size=900 --expose-gc")");
        QTest::newRow("already exposed") << QByteArray("--js-flags=--expose_gc")
                                         << QByteArray("--js-flags=--expose_gc");
    }

    void withGarbageCollectionExposed()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, exposed);
        QCOMPARE(ostrivan::withGarbageCollectionExposed(flags), exposed);
    }

    void exposeGarbageCollection_setsTheEnvironmentOnce()
    {
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        exposeGarbageCollection();
        exposeGarbageCollection();
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--js-flags=--expose-gc"));
    }
};

QTEST_GUILESS_MAIN(ScriptHeapTest)
#include "tst_scriptheap.moc"
