#include "weblanguages.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

class WebLanguagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the system reports (QLocale::system().uiLanguages(), as Qt 6.4
    // gives it for these environments) and what pages hear.
    void webLanguages_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("header");
        QTest::newRow("C locale") << QStringList {u"C"_s} << u"en-US,en;q=0.9"_s;
        QTest::newRow("nothing") << QStringList {} << u"en-US,en;q=0.9"_s;
        QTest::newRow("LANG=de_DE.UTF-8")
            << QStringList {u"de-DE"_s, u"de-Latn-DE"_s, u"de"_s} << u"de-DE,de;q=0.9,en-US;q=0.8,en;q=0.7"_s;
        QTest::newRow("LANG=en_GB.UTF-8") << QStringList {u"en-GB"_s, u"en-Latn-GB"_s} << u"en-GB,en;q=0.9"_s;
        QTest::newRow("LANGUAGE=uk:de") << QStringList {u"uk"_s, u"uk-Cyrl-UA"_s, u"uk-UA"_s, u"de"_s, u"de-Latn-DE"_s,
            u"de-DE"_s} << u"uk,uk-UA;q=0.9,de;q=0.8,de-DE;q=0.7,en-US;q=0.6,en;q=0.5"_s;
        QTest::newRow("LANGUAGE=de_AT:en_US") << QStringList {u"de-AT"_s, u"de-Latn-AT"_s, u"en-US"_s, u"en-Latn-US"_s,
            u"en"_s} << u"de-AT,de;q=0.9,en-US;q=0.8,en;q=0.7"_s;
        QTest::newRow("two regions of one language, the language after the last")
            << QStringList {u"de-AT"_s, u"de-CH"_s} << u"de-AT,de-CH;q=0.9,de;q=0.8,en-US;q=0.7,en;q=0.6"_s;
        QTest::newRow("fixed at build") << QStringList {u"de-AT"_s, u"de"_s}
                                        << u"de-AT,de;q=0.9,en-US;q=0.8,en;q=0.7"_s;
        QTest::newRow("underscores and case") << QStringList {u"PT_br"_s} << u"pt-BR,pt;q=0.9,en-US;q=0.8,en;q=0.7"_s;
        QTest::newRow("Chinese in its script")
            << QStringList {u"zh-Hans-CN"_s} << u"zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"_s;
        QTest::newRow("a long list keeps a tenth")
            << QStringList {u"a1"_s, u"ab"_s, u"ac"_s, u"ad"_s, u"ae"_s, u"af"_s, u"ag"_s, u"ah"_s, u"ai"_s, u"aj"_s,
                   u"ak"_s, u"al"_s}
            << u"ab,ac;q=0.9,ad;q=0.8,ae;q=0.7,af;q=0.6,ag;q=0.5,ah;q=0.4,ai;q=0.3,aj;q=0.2,ak;q=0.1,al;q=0.1,en-US;q=0.1,en;q=0.1"_s;
    }

    void webLanguages()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, header);
        QCOMPARE(acceptLanguageHeader(ostrivan::webLanguages(preferred)), header);
    }
};

QTEST_APPLESS_MAIN(WebLanguagesTest)
#include "tst_weblanguages.moc"
