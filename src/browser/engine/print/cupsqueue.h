#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace ostrivan {

// A print server's queue, through libcups: where the system prints through
// CUPS (Debian, Ubuntu). Each call blocks until the server has answered:
// call it off the user-interface thread. Safe on any thread (libcups keeps
// a connection for each).
namespace cupsqueue {

// What became of a PDF handed to a queue.
struct Handed
{
    // The queue's name; the default one's when none was named.
    QString printer;
    // The server's job number; 0 when it did not take the job.
    int job = 0;
    // Why it did not, in the server's words.
    QString error;
    // The queue is stopped (out of paper, switched off, stopped by hand): the
    // job waits there and prints when it starts again.
    bool held = false;
    QString stateMessage;
};

// Hands pdf to printer (empty: the default queue) as one PDF job titled
// title, with these options (CUPS's names), over the queue's own defaults.
// CUPS's filters make what the printer needs of it. A job is only printed
// once its whole document has arrived: one broken off is never half printed.
Handed submitPdf(const QString &printer, const QString &title, const QByteArray &pdf,
    const QList<std::pair<QByteArray, QByteArray>> &options);

// Of the jobs handed to printer, those that still wait there because it is
// stopped: pending or held at a queue that is stopped. None once it has
// started again, or when the server cannot be asked.
QList<int> waitingAtStopped(const QString &printer, const QList<int> &jobs);

} // namespace cupsqueue

} // namespace ostrivan
