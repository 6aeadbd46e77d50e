/*
 * Feeds refusals and passing minutes to a RefusalLog and compares all that it logs with the lines
 * expected. A message handler stands in for Qt's own and gathers each text in a shared list, which
 * is emptied before every row. The first refusal of a key is to be logged in full, and repeats
 * only as a count once a minute has gone by.
 */
#include "refusallog.h"

#include <QTest>

using namespace ostrivan;
using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTest, "test.refusals", QtInfoMsg)

namespace {

// Shared by the whole file because a Qt message handler is a plain function and can't carry a list
// of its own.
QStringList written;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    written << message;
}

} // namespace

class RefusalLogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        written.clear();
        m_previous = qInstallMessageHandler(collect);
    }
    // Runs after each row, a failed one too, so that later messages don't end up in the list.
    void cleanup() { qInstallMessageHandler(m_previous); }

    // Each step: a refusal by its key ("a" or "b") noted so many times, or
    // a minute gone by ("minute"); what the log has written by the end.
    void note_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("lines");
        const QString a = u"Refused a request for the device at https://printer.test from https://ads.test"_s;
        const QString b = u"Refused a request for the device at https://printer.test from https://widget.test"_s;
        const QString aMore = u"... %1 more refused requests to a in the last minute"_s;
        QTest::newRow("once") << QStringList {u"a 1"_s, u"minute"_s} << QStringList {a};
        // Of 1498 refusals the first is written at once and the other 1497 are counted, with a
        // comma between the thousands.
        QTest::newRow("a frame in a loop for a minute")
            << QStringList {u"a 1498"_s, u"minute"_s} << QStringList {a, aMore.arg(u"1,497"_s)};
        // The key stays known from minute to minute: 10 refusals give one line and 9 more, then
        // the 5 and the 2 are all counted and no full line comes again.
        QTest::newRow("on for three minutes") << QStringList {u"a 10"_s, u"minute"_s, u"a 5"_s, u"minute"_s, u"a 2"_s,
            u"minute"_s} << QStringList {a, aMore.arg(9), aMore.arg(5), aMore.arg(2)};
        // The second minute has nothing to count, which makes the log forget the key, so the next
        // refusal is written in full.
        QTest::newRow("a quiet minute, then again: written anew")
            << QStringList {u"a 3"_s, u"minute"_s, u"minute"_s, u"a 1"_s} << QStringList {a, aMore.arg(2), a};
        QTest::newRow("two frames, each its own") << QStringList {u"a 2"_s, u"b 3"_s, u"a 1"_s,
            u"minute"_s} << QStringList {a, b, aMore.arg(2), u"... 2 more refused requests to b in the last minute"_s};
    }

    void note()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, lines);
        RefusalLog log;
        for (const QString &step : steps) {
            if (step == u"minute") {
                // Stands for the minute's end, so the test needn't wait for one.
                log.flush();
                continue;
            }
            const QString key = step.section(u' ', 0, 0);
            const QString from = key == u"a" ? u"https://ads.test"_s : u"https://widget.test"_s;
            for (int i = step.section(u' ', 1).toInt(); i > 0; --i) {
                log.note(QtWarningMsg, lcTest, key,
                    u"Refused a request for the device at https://printer.test from "_s + from,
                    u"refused requests to "_s + key);
            }
        }
        QCOMPARE(written, lines);
    }

private:
    QtMessageHandler m_previous = nullptr;
};

QTEST_GUILESS_MAIN(RefusalLogTest)
#include "tst_refusallog.moc"
