#include "downloadnames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrivan;

class DownloadNamesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeName_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"report.csv"_qs << u"report.csv"_qs;
        QTest::newRow("folders dropped") << u"../../etc/passwd"_qs << u"passwd"_qs;
        QTest::newRow("windows folders dropped") << u"..\\..\\boot.ini"_qs << u"boot.ini"_qs;
        QTest::newRow("hidden made visible") << u".bashrc"_qs << u"bashrc"_qs;
        QTest::newRow("unsafe characters") << u"a<b>:c|d?.txt"_qs << u"a_b__c_d_.txt"_qs;
        QTest::newRow("control characters") << u"tab\there.txt"_qs << u"tab_here.txt"_qs;
        QTest::newRow("trailing dots and spaces") << u"receipt. . "_qs << u"receipt"_qs;
        QTest::newRow("empty") << QString() << u"download"_qs;
        QTest::newRow("only dots") << u".."_qs << u"download"_qs;
        QTest::newRow("device name") << u"CON.txt"_qs << u"download-CON.txt"_qs;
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
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList {} << u"report.csv"_qs << u"report.csv"_qs;
        QTest::newRow("taken") << QStringList {u"report.csv"_qs} << u"report.csv"_qs << u"report (1).csv"_qs;
        QTest::newRow("taken twice") << QStringList {u"report.csv"_qs, u"report (1).csv"_qs} << u"report.csv"_qs
                                     << u"report (2).csv"_qs;
        QTest::newRow("partial file taken")
            << QStringList {u"report.csv.part"_qs} << u"report.csv"_qs << u"report (1).csv"_qs;
        QTest::newRow("double suffix") << QStringList {u"data.tar.gz"_qs} << u"data.tar.gz"_qs << u"data (1).tar.gz"_qs;
        QTest::newRow("no suffix") << QStringList {u"README"_qs} << u"README"_qs << u"README (1)"_qs;
    }

    void uniquePath()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &file : existing) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(uniqueDownloadPath(dir.path(), name, u".part"_qs), dir.filePath(expected));
    }
};

QTEST_APPLESS_MAIN(DownloadNamesTest)
#include "tst_downloadnames.moc"
