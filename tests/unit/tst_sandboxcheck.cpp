#include "sandboxcheck.h"

#include <QTest>

using namespace ostrivan;

class SandboxCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocker_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("disableVariable");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("blocked");

        QTest::newRow("ordinary user") << false << false << QByteArray() << false;
        QTest::newRow("root, sandbox on") << true << false << QByteArray() << true;
        QTest::newRow("root, other flags")
            << true << false << QByteArrayLiteral("--disable-gpu --no-sandboxes") << true;
        QTest::newRow("root, variable set") << true << true << QByteArray() << false;
        QTest::newRow("root, flag among others")
            << true << false << QByteArrayLiteral("--host-resolver-rules=\"MAP a b\"  --no-sandbox") << false;
    }

    void blocker()
    {
        QFETCH(bool, root);
        QFETCH(bool, disableVariable);
        QFETCH(QByteArray, flags);
        QFETCH(bool, blocked);

        const auto reason = sandboxBlocker(
            {.runningAsRoot = root, .disableSandboxVariableSet = disableVariable, .chromiumFlags = flags});
        QCOMPARE(reason.has_value(), blocked);
        if (reason)
            QVERIFY(reason->contains(u"root"_qs));
    }
};

QTEST_APPLESS_MAIN(SandboxCheckTest)
#include "tst_sandboxcheck.moc"
