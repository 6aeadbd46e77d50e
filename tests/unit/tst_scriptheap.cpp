#include "scriptheap.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

class ScriptHeapTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withScriptEngineFlags_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QStringList>("scriptFlags");
        QTest::addColumn<QByteArray>("result");
        const QStringList forSize {u"--optimize-for-size"_s};
        QTest::newRow("none") << QByteArray() << forSize << QByteArray("--js-flags=--optimize-for-size");
        QTest::newRow("nothing to add") << QByteArray("--lang=en") << QStringList() << QByteArray("--lang=en");
        QTest::newRow("after the others, as written")
            << QByteArray(R"(--host-resolver-rules="MAP a.test:443 127.0.0.1:8443" --lang=en)") << forSize
            << QByteArray(
                   R"(--host-resolver-rules="MAP a.test:443 127.0.0.1:8443" --lang=en --js-flags=--optimize-for-size)");
        QTest::newRow("joins script flags already set, which the engine keeps")
            << QByteArray("--js-flags=--max-old-space-size=128 --lang=en") << forSize
            << QByteArray(R"(--lang=en "--js-flags=--max-old-space-size=128 --optimize-for-size")");
        QTest::newRow("only the last script flags count")
            << QByteArray(R"(--js-flags=--trace-gc "--js-flags=--max-old-space-size=1024 --stack-size=900")") << forSize
            << QByteArray(R"("--js-flags=--max-old-space-size=1024 --stack-size=900 --optimize-for-size")");
        QTest::newRow("already there, written with underscores")
            << QByteArray("--js-flags=--optimize_for_size") << forSize << QByteArray("--js-flags=--optimize_for_size");
        const QStringList forSizeFromStart {u"--optimize-for-size"_s, u"--initial-old-space-size=256"_s};
        QTest::newRow("a value already set is kept")
            << QByteArray("--js-flags=--initial_old_space_size=1024") << forSizeFromStart
            << QByteArray(R"("--js-flags=--initial_old_space_size=1024 --optimize-for-size")");
        QTest::newRow("all added, in order")
            << QByteArray() << forSizeFromStart
            << QByteArray(R"("--js-flags=--optimize-for-size --initial-old-space-size=256")");
    }

    void withScriptEngineFlags()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QStringList, scriptFlags);
        QFETCH(QByteArray, result);
        QCOMPARE(ostrivan::withScriptEngineFlags(flags, scriptFlags), result);
    }
};

QTEST_APPLESS_MAIN(ScriptHeapTest)
#include "tst_scriptheap.moc"
