#include "engineflags.h"

#include <QTest>

using namespace ostrivan;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList list(std::initializer_list<const char *> texts)
{
    QStringList made;
    for (const char *text : texts)
        made.append(s(text));
    return made;
}

} // namespace

class EngineFlagsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What Qt WebEngine makes of QTWEBENGINE_CHROMIUM_FLAGS, read in its
    // source: spaces split, quotes group and vanish, nothing escapes.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("spaces only") << QByteArray("   ") << QStringList();
        QTest::newRow("runs of spaces") << QByteArray("  --a   --b ") << list({"--a", "--b"});
        QTest::newRow("a tab is no separator") << QByteArray("--a\t--b") << list({"--a\t--b"});
        QTest::newRow("quoted value keeps its spaces")
            << QByteArray("--host-resolver-rules=\"MAP a.test:443 127.0.0.1:8443\" --lang=en")
            << list({"--host-resolver-rules=MAP a.test:443 127.0.0.1:8443", "--lang=en"});
        QTest::newRow("quotes inside a name vanish")
            << QByteArray("--re\"mote-debugging-port=1\" -\"-x\"") << list({"--remote-debugging-port=1", "--x"});
        QTest::newRow("whole argument quoted") << QByteArray("\"--a=b c\"") << list({"--a=b c"});
        QTest::newRow("quoted stretches join") << QByteArray("\"--a\"=\"b c\"d") << list({"--a=b cd"});
        QTest::newRow("empty quotes between arguments") << QByteArray("--a \"\" --b") << list({"--a", "", "--b"});
        QTest::newRow("empty quotes at the end are dropped") << QByteArray("--a \"\"") << list({"--a"});
        QTest::newRow("unclosed quote runs to the end") << QByteArray("--a \"--b --c") << list({"--a", "--b --c"});
    }

    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, arguments);
        QCOMPARE(EngineFlags::parse(text).arguments(), arguments);
    }

    void switches_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("--no-sandbox") << s("no-sandbox") << true << QString();
        QTest::newRow("single dash") << QByteArray("-no-sandbox") << s("no-sandbox") << true << QString();
        QTest::newRow("quoted") << QByteArray("\"--no-sandbox\"") << s("no-sandbox") << true << QString();
        QTest::newRow("longer name is another switch")
            << QByteArray("--no-sandboxes") << s("no-sandbox") << false << QString();
        QTest::newRow("after a lone double dash, no switch")
            << QByteArray("-- --no-sandbox") << s("no-sandbox") << false << QString();
        QTest::newRow("the last value counts") << QByteArray("--lang=de --lang=uk") << s("lang") << true << s("uk");
        QTest::newRow("value with spaces and equals")
            << QByteArray("--js-flags=\"--a=1 --b\"") << s("js-flags") << true << s("--a=1 --b");
    }

    void switches()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(bool, present);
        QFETCH(QString, value);
        const EngineFlags flags = EngineFlags::parse(text);
        QCOMPARE(flags.hasSwitch(name), present);
        QCOMPARE(flags.switchValue(name).value_or(QString()), value);
    }

    void text_keepsWhatIsWrittenAndRoundTrips()
    {
        EngineFlags flags = EngineFlags::parse("--rules=\"MAP a b\"   --drop=1 --keep");
        flags.removeSwitches([](const QString &name) { return name == u"drop"; });
        flags.appendSwitch(s("js-flags"), s("--a --b"));
        flags.appendSwitch(s("empty"), QString());
        QCOMPARE(flags.text(), QByteArray("--rules=\"MAP a b\" --keep \"--js-flags=--a --b\" --empty"));
        QCOMPARE(EngineFlags::parse(flags.text()).arguments(), flags.arguments());
    }

    void appendSwitch_goesBeforeALoneDoubleDash()
    {
        EngineFlags flags = EngineFlags::parse("--a -- page");
        flags.appendSwitch(s("b"), s("1"));
        QCOMPARE(flags.arguments(), (list({"--a", "--b=1", "--", "page"})));
        QVERIFY(flags.hasSwitch(s("b")));
    }
};

QTEST_APPLESS_MAIN(EngineFlagsTest)
#include "tst_engineflags.moc"
