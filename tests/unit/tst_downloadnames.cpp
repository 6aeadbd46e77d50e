#include "downloadnames.h"
#include "markoftheweb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

class DownloadNamesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeName_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"report.csv"_s << u"report.csv"_s;
        QTest::newRow("folders dropped") << u"../../etc/passwd"_s << u"passwd"_s;
        QTest::newRow("windows folders dropped") << u"..\\..\\boot.ini"_s << u"boot.ini"_s;
        QTest::newRow("hidden made visible") << u".bashrc"_s << u"bashrc"_s;
        QTest::newRow("unsafe characters") << u"a<b>:c|d?.txt"_s << u"a_b__c_d_.txt"_s;
        QTest::newRow("control characters") << u"tab\there.txt"_s << u"tab_here.txt"_s;
        QTest::newRow("trailing dots and spaces") << u"receipt. . "_s << u"receipt"_s;
        QTest::newRow("empty") << QString() << u"download"_s;
        QTest::newRow("only dots") << u".."_s << u"download"_s;
        QTest::newRow("device name") << u"CON.txt"_s << u"download-CON.txt"_s;
    }

    void safeName()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, expected);
        QCOMPARE(safeDownloadName(suggested), expected);
    }

    void uniquePath_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("reserved");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        QTest::newRow("free") << none << none << u"report.csv"_s << u"report.csv"_s;
        QTest::newRow("taken") << QStringList {u"report.csv"_s} << none << u"report.csv"_s << u"report (1).csv"_s;
        QTest::newRow("taken twice") << QStringList {u"report.csv"_s, u"report (1).csv"_s} << none << u"report.csv"_s
                                     << u"report (2).csv"_s;
        QTest::newRow("partial file taken")
            << QStringList {u"report.csv.part"_s} << none << u"report.csv"_s << u"report (1).csv"_s;
        // A download under way whose file the engine has not made yet.
        QTest::newRow("reserved by a download under way")
            << none << QStringList {u"report.csv"_s} << u"report.csv"_s << u"report (1).csv"_s;
        QTest::newRow("reserved and taken") << QStringList {u"report (1).csv"_s} << QStringList {u"report.csv"_s}
                                            << u"report.csv"_s << u"report (2).csv"_s;
        QTest::newRow("double suffix") << QStringList {u"data.tar.gz"_s} << none << u"data.tar.gz"_s
                                       << u"data (1).tar.gz"_s;
        QTest::newRow("no suffix") << QStringList {u"README"_s} << none << u"README"_s << u"README (1)"_s;
    }

    void uniquePath()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, reserved);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &file : existing) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QSet<QString> reservedPaths;
        for (const QString &file : reserved)
            reservedPaths.insert(dir.filePath(file));
        QCOMPARE(uniqueDownloadPath(dir.path(), name, u".part"_s, reservedPaths), dir.filePath(expected));
    }

    void mayRunCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("runs");
        QTest::newRow("receipt") << u"receipt-42.pdf"_s << false;
        QTest::newRow("report") << u"report.csv"_s << false;
        QTest::newRow("program") << u"update.exe"_s << true;
        QTest::newRow("capitals") << u"UPDATE.EXE"_s << true;
        QTest::newRow("installer") << u"driver.msi"_s << true;
        QTest::newRow("script") << u"fix.ps1"_s << true;
        QTest::newRow("batch") << u"start.bat"_s << true;
        QTest::newRow("shortcut") << u"till.lnk"_s << true;
        QTest::newRow("internet shortcut") << u"offer.url"_s << true;
        QTest::newRow("desktop entry") << u"till.desktop"_s << true;
        QTest::newRow("shell script") << u"setup.sh"_s << true;
        QTest::newRow("disguised") << u"invoice.pdf.exe"_s << true;
        QTest::newRow("no suffix") << u"README"_s << true;
    }

    void mayRunCode()
    {
        QFETCH(QString, name);
        QFETCH(bool, runs);
        QCOMPARE(ostrivan::mayRunCode(name), runs);
    }

    // The Zone.Identifier stream Windows keeps beside a downloaded file.
    void zoneIdentifier_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("from a page of the shop")
            << u"https://till.example/reports/day.csv?d=1"_s << u"https://till.example/reports"_s
            << "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://till.example/reports\r\n"
               "HostUrl=https://till.example/reports/day.csv?d=1\r\n"_ba;
        QTest::newRow("no user name or password")
            << u"https://clerk:secret@till.example/a.pdf"_s << u"https://clerk:secret@till.example/"_s
            << "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://till.example/\r\n"
               "HostUrl=https://till.example/a.pdf\r\n"_ba;
        QTest::newRow("made by the page (data:)")
            << u"data:text/csv,a,b"_s << u"https://till.example/"_s
            << "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://till.example/\r\nHostUrl=about:internet\r\n"_ba;
        QTest::newRow("made by the page (blob:), its page gone")
            << u"blob:https://till.example/5f0c"_s << QString()
            << "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=about:internet\r\n"_ba;
        QTest::newRow("a line break cannot be smuggled in")
            << u"https://till.example/a%0D%0AZoneId=0.csv"_s << QString()
            << "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://till.example/a%0D%0AZoneId=0.csv\r\n"_ba;
    }

    void zoneIdentifier()
    {
        QFETCH(QString, source);
        QFETCH(QString, referrer);
        QFETCH(QByteArray, contents);
        QCOMPARE(ostrivan::zoneIdentifier(QUrl(source), QUrl(referrer)), contents);
    }
};

QTEST_APPLESS_MAIN(DownloadNamesTest)
#include "tst_downloadnames.moc"
