#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

namespace ostrivan {

// A refusal that a page or frame repeats (a frame that fetches a refused
// device in a loop, a thousand times a second) is written once, then
// counted: one line of the count at most once a minute, so that a day's log
// stays small and still says what went on.
class RefusalLog final : public QObject
{
    Q_OBJECT

public:
    using Category = const QLoggingCategory &(*)();

    explicit RefusalLog(QObject *parent = nullptr);
    ~RefusalLog() override;
    Q_DISABLE_COPY_MOVE(RefusalLog)

    // Writes line (a warning or information), unless the same refusal, by
    // key, was written within the last minute and has gone on since: then
    // it is counted, and written later as "N more <repeated> in the last
    // minute".
    void note(QtMsgType type, Category category, const QString &key, const QString &line, const QString &repeated);
    // Writes the counts of the last minute, and forgets the refusals that
    // did not come again: their next one is written in full.
    void flush();

private:
    struct Repeats
    {
        QString key;
        QtMsgType type = QtWarningMsg;
        Category category = nullptr;
        QString repeated;
        qint64 count = 0;
    };

    // In the order they were first written, which the counts keep.
    QList<Repeats> m_refusals;
    QTimer m_minute;
};

// The program's one log of refusals, on the user-interface thread.
RefusalLog &refusalLog();

} // namespace ostrivan
