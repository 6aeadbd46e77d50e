#include "sandboxcheck.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

class SandboxCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocker_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("disableVariable");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("userNamespaces");
        QTest::addColumn<QString>("blocked");

        const QString root = u"root"_s;
        const QString namespaces = u"user namespaces"_s;
        QTest::newRow("ordinary user") << false << false << QByteArray() << true << QString();
        QTest::newRow("root, sandbox on") << true << false << QByteArray() << true << root;
        QTest::newRow("root, other flags")
            << true << false << QByteArrayLiteral("--disable-gpu --no-sandboxes") << true << root;
        QTest::newRow("root, variable set") << true << true << QByteArray() << true << QString();
        // The engine's own switch is dropped before the engine starts.
        QTest::newRow("root, the engine's switch")
            << true << false << QByteArrayLiteral("--host-resolver-rules=\"MAP a b\"  --no-sandbox") << true << root;
        QTest::newRow("ordinary user, no user namespaces") << false << false << QByteArray() << false << namespaces;
        QTest::newRow("no user namespaces, sandbox off") << false << true << QByteArray() << false << QString();
    }

    void blocker()
    {
        QFETCH(bool, root);
        QFETCH(bool, disableVariable);
        QFETCH(QByteArray, flags);
        QFETCH(bool, userNamespaces);
        QFETCH(QString, blocked);

        const auto reason = sandboxBlocker({.runningAsRoot = root,
            .disableSandboxVariableSet = disableVariable,
            .chromiumFlags = flags,
            .userNamespacesAvailable = userNamespaces});
        QCOMPARE(reason.has_value(), !blocked.isEmpty());
        if (reason)
            QVERIFY2(reason->contains(blocked), qPrintable(*reason));
    }
};

QTEST_APPLESS_MAIN(SandboxCheckTest)
#include "tst_sandboxcheck.moc"
