#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ostrivan {

// The syslog priority that the journal files a message of this type under:
// 2 fatal, 3 critical, 4 warning, 6 information, 7 debug.
int journalPriority(QtMsgType type);

// A formatted message as the journal reads it: each of its lines begins
// with the priority ("<4>"), and the last ends the message.
QByteArray journalLines(QtMsgType type, const QString &formatted);

// Whether journalStream ($JOURNAL_STREAM, "DEVICE:INODE", which the service
// manager sets) names the file open as fd: the output is the journal, and
// not a file or terminal that a script has put in its place.
bool isJournalStream(const QByteArray &journalStream, int fd);

// Where standard error is the journal, every message goes to it with its
// priority, so that `journalctl -p warning` shows the program's warnings,
// and the engine's start writes which engine the till runs (ostrivan.engine
// at information). Elsewhere the output stays as it is. Returns whether it
// is the journal. Call before anything is logged, and before the engine's
// log filter takes standard error's place.
bool useJournalPriorities();

} // namespace ostrivan
