#include "journallog.h"

#include "logging.h"

#include <QByteArrayList>
#include <QLoggingCategory>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrivan {

#if defined(Q_OS_UNIX)
namespace {

const char *s_engineCategory = nullptr;
QLoggingCategory::CategoryFilter s_rules = nullptr;

// Qt's logging rules, then the engine's version line, which a till's IT
// reads in its journal.
void nameTheEngine(QLoggingCategory *category)
{
    if (s_rules)
        s_rules(category);
    if (qstrcmp(category->categoryName(), s_engineCategory) == 0)
        category->setEnabled(QtInfoMsg, true);
}

// One write for the whole message, so that lines of other threads do not
// come between its lines.
void writeToJournal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray lines = journalLines(type, qFormatLogMessage(type, context, message));
    const char *data = lines.constData();
    qsizetype left = lines.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

} // namespace
#endif

int journalPriority(QtMsgType type)
{
    switch (type) {
    case QtFatalMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtWarningMsg:
        return 4;
    case QtInfoMsg:
        return 6;
    case QtDebugMsg:
        break;
    }
    return 7;
}

QByteArray journalLines(QtMsgType type, const QString &formatted)
{
    const QByteArray prefix = '<' + QByteArray::number(journalPriority(type)) + '>';
    QByteArray text = formatted.toUtf8();
    // Its own end is the message's.
    if (text.endsWith('\n'))
        text.chop(1);
    QByteArray lines;
    for (const QByteArray &line : text.split('\n'))
        lines += prefix + line + '\n';
    return lines;
}

bool isJournalStream(const QByteArray &journalStream, int fd)
{
#if defined(Q_OS_UNIX)
    const QByteArrayList parts = journalStream.split(':');
    if (parts.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts.at(0).toULongLong(&deviceOk);
    const qulonglong inode = parts.at(1).toULongLong(&inodeOk);
    struct stat file = {};
    if (!deviceOk || !inodeOk || ::fstat(fd, &file) != 0)
        return false;
    return qulonglong(file.st_dev) == device && qulonglong(file.st_ino) == inode;
#else
    Q_UNUSED(journalStream);
    Q_UNUSED(fd);
    return false;
#endif
}

bool useJournalPriorities()
{
#if defined(Q_OS_UNIX)
    if (!isJournalStream(qgetenv("JOURNAL_STREAM"), STDERR_FILENO))
        return false;
    qInstallMessageHandler(writeToJournal);
    // Named before the filter is in place: the filter sees it being made.
    s_engineCategory = lcEngine().categoryName();
    s_rules = QLoggingCategory::installFilter(nameTheEngine);
    return true;
#else
    return false;
#endif
}

} // namespace ostrivan
