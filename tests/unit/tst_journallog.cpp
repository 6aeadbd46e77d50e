#include "journallog.h"

#include <QTemporaryFile>
#include <QTest>

#include <sys/stat.h>

using namespace ostrivan;

Q_DECLARE_METATYPE(QtMsgType)

namespace {

QByteArray streamOf(int fd)
{
    struct stat file = {};
    ::fstat(fd, &file);
    return QByteArray::number(qulonglong(file.st_dev)) + ':' + QByteArray::number(qulonglong(file.st_ino));
}

} // namespace

// The journal's priorities: which one each message gets, how its lines
// carry it, and when the output is the journal at all.
class JournalLogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void message_linesCarryItsPriority_data()
    {
        QTest::addColumn<QtMsgType>("type");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("fatal") << QtFatalMsg << QStringLiteral("ostrivan.page: gone")
                               << QByteArray("<2>ostrivan.page: gone\n");
        QTest::newRow("critical") << QtCriticalMsg << QStringLiteral("ostrivan.print: lost")
                                  << QByteArray("<3>ostrivan.print: lost\n");
        QTest::newRow("warning") << QtWarningMsg << QStringLiteral("ostrivan.page: The page has not answered")
                                 << QByteArray("<4>ostrivan.page: The page has not answered\n");
        QTest::newRow("information") << QtInfoMsg << QStringLiteral("ostrivan.engine: Qt WebEngine 6.4.2")
                                     << QByteArray("<6>ostrivan.engine: Qt WebEngine 6.4.2\n");
        QTest::newRow("debug") << QtDebugMsg << QStringLiteral("WebView init error: X: y")
                               << QByteArray("<7>WebView init error: X: y\n");
        // The journal files each line on its own: each needs the priority.
        QTest::newRow("several lines") << QtWarningMsg << QStringLiteral("first\nsecond\n\nfourth")
                                       << QByteArray("<4>first\n<4>second\n<4>\n<4>fourth\n");
        QTest::newRow("a line's own end is the message's")
            << QtWarningMsg << QStringLiteral("ends\n") << QByteArray("<4>ends\n");
        QTest::newRow("an empty message") << QtInfoMsg << QString() << QByteArray("<6>\n");
        QTest::newRow("not ASCII") << QtWarningMsg << QStringLiteral("Drucker „Küche“ angehalten")
                                   << QStringLiteral("<4>Drucker „Küche“ angehalten\n").toUtf8();
    }
    void message_linesCarryItsPriority()
    {
        QFETCH(QtMsgType, type);
        QFETCH(QString, formatted);
        QFETCH(QByteArray, expected);
        QCOMPARE(journalLines(type, formatted), expected);
    }

    void initTestCase()
    {
        QVERIFY(m_journal.open());
        QVERIFY(m_other.open());
    }

    void journalStream_namesTheOpenFile_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("isJournal");

        const QByteArray stream = streamOf(int(m_journal.handle()));
        const QByteArray device = stream.split(':').at(0);
        QTest::newRow("this file") << stream << true;
        QTest::newRow("another file, inherited from whoever started the program")
            << streamOf(int(m_other.handle())) << false;
        QTest::newRow("the same device, another file") << (device + ":1") << false;
        QTest::newRow("not set") << QByteArray() << false;
        QTest::newRow("the device alone") << device << false;
        QTest::newRow("no inode") << (device + ':') << false;
        QTest::newRow("not numbers") << QByteArray("journal:stream") << false;
        QTest::newRow("one field too many") << (stream + ":0") << false;
    }
    void journalStream_namesTheOpenFile()
    {
        QFETCH(QByteArray, variable);
        QFETCH(bool, isJournal);
        QCOMPARE(isJournalStream(variable, int(m_journal.handle())), isJournal);
    }

private:
    // Stands in for the journal's stream, and for a file a script put in
    // its place.
    QTemporaryFile m_journal;
    QTemporaryFile m_other;
};

QTEST_GUILESS_MAIN(JournalLogTest)
#include "tst_journallog.moc"
