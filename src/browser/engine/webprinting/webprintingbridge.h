#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <map>
#include <optional>

namespace ostrivan {

class WebPage;
class WebPrintingAccess;

// What one page's script calls for window.printing. Every call is checked
// here, whatever the page's scripts have done to the script that provides
// the API or to the channel under it: the page must show a top document of
// an origin with the till's powers. The printers and jobs a document was
// given are its own: numbers that mean nothing to the next document, and
// a job's events end when the next document takes the page (the job itself
// prints on). Answers come back through answered(), with the page's call
// number; the print server is never waited for here.
class WebPrintingBridge final : public QObject
{
    Q_OBJECT

public:
    WebPrintingBridge(WebPrintingAccess *access, WebPage *page);
    ~WebPrintingBridge() override;
    Q_DISABLE_COPY_MOVE(WebPrintingBridge)

    // Answers a list of {id, printerName, printerId}.
    Q_INVOKABLE void getPrinters(int call);
    // Answers the printer's attributes in the page's names.
    Q_INVOKABLE void fetchAttributes(int call, int printer);
    // data: the document's bytes in base64; type: the blob's type, which
    // chooses raw bytes (application/vnd.cups-raw) over a PDF. Answers
    // {id, jobPages} once the job is at the server; its attributes follow
    // through jobChanged().
    Q_INVOKABLE void submitPrintJob(int call, int printer, const QString &jobName, const QString &type,
        const QString &data, const QVariantMap &attributes);
    Q_INVOKABLE void cancel(int job);

Q_SIGNALS:
    // error: empty, or a DOMException's name (or "TypeError") and message.
    void answered(int call, const QVariant &value, const QString &error, const QString &message);
    // The job's state, reasons or pages printed changed (or are told for
    // the first time): its attributes in the page's names.
    void jobChanged(int job, const QVariantMap &attributes);

private:
    struct FollowedJob
    {
        QString queue;
        // The server's number for it.
        int serverJob = 0;
        QVariantMap attributes;
        QElapsedTimer followed;
    };
    struct Polled;

    // A new document (or none: the renderer gone) has taken the page: the
    // last one's printers and jobs are no longer anyone's.
    void endDocument();
    // Whether the document that document counts is still the page's: the
    // page shows the origin it was given printers under.
    bool isFor(quint64 document);
    // Whether the page now shows a document that may print; otherwise the
    // call is answered NotAllowedError.
    bool mayCall(int call, const char *what);
    void fail(int call, const QString &error, const QString &message);
    int printerFor(const QString &queue);
    void jobSubmitted(int call, const QString &queue, int serverJob, int pages, const QVariantMap &attributes);
    void schedulePoll();
    void poll();
    void polled(const std::map<int, Polled> &results);

    WebPrintingAccess *m_access;
    WebPage *m_page;
    // Counts the page's documents: an answer is for the document that asked.
    quint64 m_document = 1;
    // The origin of the document that was given the printers and jobs.
    std::optional<QString> m_origin;
    QHash<int, QString> m_queues;
    QHash<QString, int> m_printers;
    int m_nextPrinter = 1;
    std::map<int, FollowedJob> m_jobs;
    int m_nextJob = 1;
    QTimer m_poll;
    bool m_polling = false;
};

} // namespace ostrivan
