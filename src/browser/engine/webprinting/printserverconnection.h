#pragma once

#include "ippattributes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct _http_s;

namespace ostrivan {

// The print server that the system prints through (CUPS: the one that
// CUPS_SERVER or client.conf names, the local one otherwise), over a
// connection of its own through libcups. Each call waits for the server's
// answer, but never long: a server that does not answer is given up after
// a few seconds and the call fails as unreachable. For one thread only:
// a worker's, never the user interface's.
class PrintServerConnection final
{
public:
    PrintServerConnection();
    ~PrintServerConnection();
    Q_DISABLE_COPY_MOVE(PrintServerConnection)

    // The server's queues (printers and classes), by name; nothing when the
    // server could not be reached.
    std::optional<QStringList> queues();
    // What the queue says of itself, names as IPP has them; nothing when
    // the server or the queue could not be reached.
    std::optional<IppAttributes> printerAttributes(const QString &queue, const QStringList &names);

    struct Submitted
    {
        // The server's number for the job; 0 when it did not take it.
        int job = 0;
        // Why not, in the server's words.
        QString error;
    };
    // Hands data to the queue as one job of one document, of the given MIME
    // type, with these job attributes (CUPS's options). The job is printed
    // once its whole document is there: one broken off is cancelled.
    Submitted submit(const QString &queue, const QString &title, const QByteArray &format, const QByteArray &data,
        const QList<std::pair<QByteArray, QByteArray>> &options);

    // The job's state, its reasons and its pages printed: nothing when the
    // server could not be reached; no attributes for a job it no longer has.
    std::optional<IppAttributes> jobAttributes(int job);
    bool cancel(int job);

    // The last failure, in the server's (or libcups's) words.
    QString lastError() const;

private:
    _http_s *connection();

    _http_s *m_http = nullptr;
};

} // namespace ostrivan
