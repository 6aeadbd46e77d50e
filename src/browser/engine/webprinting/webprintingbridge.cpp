/*
 * Carries a page's printing calls to the print server and the answers back. A call is checked on
 * the page's thread, posted to one of the access object's workers, and ends in a function that
 * runs on the page's thread again and uses isFor to see whether its document is still there. The
 * document number, its origin and the tables of printers and jobs belong to one document, and
 * endDocument drops them together. Submitted jobs are polled, one round at a time, until they
 * reach a final state or the server no longer has them.
 */
#include "webprintingbridge.h"

#include "jobattributes.h"
#include "jobtemplate.h"
#include "logging.h"
#include "page/webpage.h"
#include "print/pdfpages.h"
#include "print/printspooler.h"
#include "printerattributes.h"
#include "printserverconnection.h"
#include "printserverworker.h"
#include "webprintingaccess.h"

#include <QPointer>

#include <chrono>
#include <optional>
#include <set>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// DOMException names, which fail passes on as the error. submitPrintJob also tells the server's
// failures from the page's mistakes by kNetwork.
const QString kNotAllowed = QStringLiteral("NotAllowedError");
const QString kNetwork = QStringLiteral("NetworkError");
const QString kData = QStringLiteral("DataError");
const QString kInvalidState = QStringLiteral("InvalidStateError");

// How often the jobs a document follows are asked after: often while a job
// is young, when pages wait for a receipt to come out; less often for one
// that waits long (a stopped queue may hold it for hours).
constexpr auto kPollYoung = 500ms;
constexpr auto kPollOld = 2s;
constexpr auto kYoungFor = 30s;

// The largest document a page may hand over: far above a day's invoices, and
// a bound on what a page can make the program hold.
constexpr qsizetype kLargestDocument = 64 * 1024 * 1024;

// What the print server said, for a page's answer.
struct Failure
{
    QString error;
    QString message;
};

// To be called in the task, on the worker's thread and right after the failed call: libcups keeps
// the error text per thread, and only until the next request.
QString unreachable(const PrintServerConnection &server)
{
    return QStringLiteral("The print server could not be reached: %1").arg(server.lastError());
}

} // namespace

struct WebPrintingBridge::Polled
{
    // Nothing: the server could not be reached; no attributes: it no
    // longer has the job.
    std::optional<IppAttributes> job;
    // Kept beside the job because webJobAttributes needs both to tell the job's state.
    bool printerStopped = false;
};

WebPrintingBridge::WebPrintingBridge(WebPrintingAccess *access, WebPage *page)
    : QObject(page)
    , m_access(access)
    , m_page(page)
{
    // Single shot: the next round is scheduled only after the last one was answered, so slow
    // answers cannot pile up rounds.
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &WebPrintingBridge::poll);
    connect(page, &WebPage::documentCreated, this, &WebPrintingBridge::endDocument);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &WebPrintingBridge::endDocument);
    // Whatever the engine tells of new documents (a document in a process
    // of its own may not be told of): an address of another origin is
    // another document.
    connect(page, &QWebEnginePage::urlChanged, this, [this] { isFor(m_document); });
}

WebPrintingBridge::~WebPrintingBridge() = default;

// Forgets what is tied to the document and moves m_document on, so that answers still under way
// fail isFor and are dropped. The jobs themselves print on. m_nextPrinter and m_nextJob keep
// counting, so an old number does not name a printer or job of the new document. m_polling is left
// alone: the round under way clears it when it returns.
void WebPrintingBridge::endDocument()
{
    ++m_document;
    m_origin.reset();
    m_queues.clear();
    m_printers.clear();
    qsizetype unfinished = 0;
    for (const auto &[job, followed] : m_jobs)
        unfinished += isFinalJobState(followed.attributes.value(QStringLiteral("jobState")).toString()) ? 0 : 1;
    if (unfinished > 0)
        qCDebug(lcPrint, "No longer following %lld print job(s): the document that submitted them has gone",
            qint64(unfinished));
    m_jobs.clear();
    m_poll.stop();
}

// Ends the document first if the page's origin is no longer the recorded one, then compares
// numbers. For example, an answer for document 4 arrives after a change of origin: m_document
// becomes 5 and the answer is dropped. Until a call has been allowed, m_origin is empty and only
// the numbers count.
bool WebPrintingBridge::isFor(quint64 document)
{
    if (m_origin && m_page->poweredDocumentOrigin() != m_origin)
        endDocument();
    return m_document == document;
}

// When this returns false, the call has already been answered with an error, and the caller must
// only return.
bool WebPrintingBridge::mayCall(int call, const char *what)
{
    if (const std::optional<QString> origin = m_page->poweredDocumentOrigin()) {
        // Called for its effect: a change of origin clears the old document's state before the new
        // origin is recorded. In the other order the change would go unseen.
        isFor(m_document);
        m_origin = origin;
        return true;
    }
    qCInfo(lcPrint, "Refused %s to a document without the till's powers (%ls)", what,
        qUtf16Printable(m_page->url().toDisplayString()));
    fail(call, kNotAllowed, QStringLiteral("Printing is for the shop's own sites."));
    return false;
}

void WebPrintingBridge::fail(int call, const QString &error, const QString &message)
{
    Q_EMIT answered(call, {}, error, message);
}

// Numbers a queue for this document, and gives the same number each time it is listed. The two
// tables are the two directions of one mapping and must be filled together; a page can name a
// printer only by a number handed out here.
int WebPrintingBridge::printerFor(const QString &queue)
{
    auto found = m_printers.constFind(queue);
    if (found != m_printers.cend())
        return *found;
    const int printer = m_nextPrinter++;
    m_printers.insert(queue, printer);
    m_queues.insert(printer, queue);
    return printer;
}

void WebPrintingBridge::getPrinters(int call)
{
    if (!mayCall(call, "the printers"))
        return;
    // The task runs on the worker's thread, so it works on copies and does not touch self. The
    // function it returns runs on the page's thread, where self can be tested and used. The other
    // calls follow the same pattern.
    m_access->queries().post([self = QPointer(this), call, document = m_document](PrintServerConnection &server) {
        const std::optional<QStringList> queues = server.queues();
        const QString error = queues ? QString() : unreachable(server);
        return std::function<void()>([self, call, document, queues, error] {
            if (!self || !self->isFor(document))
                return;
            if (!queues) {
                self->fail(call, kNetwork, error);
                return;
            }
            QVariantList printers;
            for (const QString &queue : *queues) {
                printers.append(QVariantMap {{QStringLiteral("id"), self->printerFor(queue)},
                    {QStringLiteral("printerName"), queue}, {QStringLiteral("printerId"), printerIdOf(queue)}});
            }
            Q_EMIT self->answered(call, printers, {}, {});
        });
    });
}

void WebPrintingBridge::fetchAttributes(int call, int printer)
{
    if (!mayCall(call, "a printer's attributes"))
        return;
    // Empty for a number this document was not given, which covers numbers from an earlier
    // document too.
    const QString queue = m_queues.value(printer);
    if (queue.isEmpty()) {
        fail(call, kInvalidState, QStringLiteral("The printer is not one this document was given."));
        return;
    }
    m_access->queries().post(
        [self = QPointer(this), call, document = m_document, queue](PrintServerConnection &server) {
            const std::optional<IppAttributes> told = server.printerAttributes(queue, printerAttributeNames());
            const QString error = told ? QString() : unreachable(server);
            return std::function<void()>([self, call, document, queue, told, error] {
                if (!self || !self->isFor(document))
                    return;
                if (!told) {
                    self->fail(call, kNetwork, error);
                    return;
                }
                QVariantMap attributes = webPrinterAttributes(*told);
                // Inserted last, so that the queue's name as the page knows it replaces any value
                // under the same key.
                attributes.insert(QStringLiteral("printerName"), queue);
                attributes.insert(QStringLiteral("printerId"), printerIdOf(queue));
                Q_EMIT self->answered(call, attributes, {}, {});
            });
        });
}

void WebPrintingBridge::submitPrintJob(int call, int printer, const QString &jobName, const QString &type,
    const QString &data, const QVariantMap &attributes)
{
    if (!mayCall(call, "a print job"))
        return;
    const QString queue = m_queues.value(printer);
    if (queue.isEmpty()) {
        fail(call, kInvalidState, QStringLiteral("The printer is not one this document was given."));
        return;
    }
    // Measured on the base64 text, four characters for three bytes, so that an oversized document
    // is refused before it is decoded: 400 characters count as 300 bytes.
    if (data.size() / 4 * 3 > kLargestDocument) {
        fail(call, kData, QStringLiteral("The document is larger than 64 MiB."));
        return;
    }
    const QByteArray document = QByteArray::fromBase64(data.toLatin1());
    const DocumentFormat format = documentFormatOf(type);
    qCDebug(lcPrint, "A page submits %ls (%lld bytes, %s) to %ls", qUtf16Printable(jobName), qint64(document.size()),
        mimeTypeOf(format).constData(), qUtf16Printable(queue));
    // Counted from now: the program's end waits for it to reach the server.
    PrintSpooler *spooler = m_access->spooler();
    // Paired with the drop in the returned function, which comes whether the job was taken,
    // refused or failed.
    const quint64 expected = spooler->expect(jobName);
    // Goes to the jobs worker, so a long transfer holds up other jobs but no queries. Here
    // documentNumber is the page's document, and document is the data to print.
    m_access->jobs().post([self = QPointer(this), spooler = QPointer(spooler), expected, call,
                              documentNumber = m_document, queue, jobName, format, document,
                              attributes](PrintServerConnection &server) {
        // The first failure skips the steps after it, and serverJob stays 0 unless the server took
        // the job.
        std::optional<Failure> failure;
        int pages = 0;
        int serverJob = 0;
        QVariantMap first;
        if (format == DocumentFormat::Pdf) {
            // A PDF's header is within its first kilobyte; what has none
            // is not handed to the PDF reader at all.
            pages = document.left(1024).contains("%PDF-") ? PdfPages::outline(document).pages : 0;
            if (pages == 0)
                failure = Failure {kData, QStringLiteral("The document is not a PDF with a page.")};
        }
        // What the queue offers now, which the job's attributes must be among.
        const std::optional<IppAttributes> offered
            = failure ? std::nullopt : server.printerAttributes(queue, printerAttributeNames());
        // From here on, an unset failure means that offered has a value, which the dereferences
        // below rely on.
        if (!failure && !offered)
            failure = Failure {kNetwork, unreachable(server)};
        if (!failure) {
            const JobRequest request = jobRequestFor(attributes, format, *offered);
            if (!request.refused.isEmpty())
                failure = Failure {kData, request.refused};
            else if (const PrintServerConnection::Submitted submitted
                     = server.submit(queue, jobName, mimeTypeOf(format), document, request.options);
                     submitted.job == 0)
                failure
                    = Failure {kNetwork, QStringLiteral("The printer did not take the job: %1").arg(submitted.error)};
            else
                serverJob = submitted.job;
        }
        if (serverJob != 0) {
            // The state it has at the server now: a stopped queue holds it.
            first = webJobAttributes(server.jobAttributes(serverJob).value_or(IppAttributes()), isStopped(*offered));
        }
        return std::function<void()>([self, spooler, expected, call, documentNumber, queue, jobName, failure, serverJob,
                                         pages, first] {
            // Comes before the test of self: the spooler must stop counting the job even when the
            // page or its document has gone.
            if (spooler)
                spooler->drop(expected);
            // What a page asked wrongly is its own business; a server
            // that could not take the job is the till's.
            if (failure && failure->error == kNetwork)
                qCWarning(
                    lcPrint, "Could not print %ls: %ls", qUtf16Printable(jobName), qUtf16Printable(failure->message));
            else if (failure)
                qCDebug(lcPrint, "Refused %ls: %ls", qUtf16Printable(jobName), qUtf16Printable(failure->message));
            else
                qCDebug(lcPrint, "%ls has %ls as job %d", qUtf16Printable(queue), qUtf16Printable(jobName), serverJob);
            if (!self || !self->isFor(documentNumber)) {
                if (!failure)
                    qCDebug(lcPrint, "Job %d prints on; the document that submitted it has gone", serverJob);
                return;
            }
            if (failure)
                self->fail(call, failure->error, failure->message);
            else
                self->jobSubmitted(call, queue, serverJob, pages, first);
        });
    });
}

// Starts following a job that the server has taken. The page gets a number of the bridge's own,
// not the server's, and hears of changes under it. pages is 0 for anything but a PDF, and jobPages
// is then left out.
void WebPrintingBridge::jobSubmitted(
    int call, const QString &queue, int serverJob, int pages, const QVariantMap &attributes)
{
    const int job = m_nextJob++;
    FollowedJob &followed = m_jobs[job];
    followed.queue = queue;
    followed.serverJob = serverJob;
    followed.attributes = attributes;
    // The age counted from here sets the pace of polling.
    followed.followed.start();
    QVariantMap answer {{QStringLiteral("id"), job}};
    if (pages > 0)
        answer.insert(QStringLiteral("jobPages"), pages);
    Q_EMIT answered(call, answer, {}, {});
    // The page has its job object by the time this comes: it hears the
    // state the job has at the server as its first change.
    Q_EMIT jobChanged(job, attributes);
    // A job already finished needs no polling; if it was the only one, schedulePoll then does
    // nothing.
    if (isFinalJobState(attributes.value(QStringLiteral("jobState")).toString()))
        m_jobs.erase(job);
    schedulePoll();
}

// Has no call number and sends no answer: the page learns the outcome from the job's next state. A
// job that is unknown, or finished and so no longer followed, is ignored.
void WebPrintingBridge::cancel(int job)
{
    if (!m_page->poweredDocumentOrigin())
        return;
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end())
        return;
    qCDebug(lcPrint, "A page cancels job %d", found->second.serverJob);
    // Uses the queries worker, so that it need not wait behind a document being sent. The server's
    // number is copied, as the job's entry may be gone when the task runs.
    m_access->queries().post([self = QPointer(this), document = m_document, serverJob = found->second.serverJob](
                                 PrintServerConnection &server) {
        if (!server.cancel(serverJob))
            qCWarning(lcPrint, "Could not cancel job %d: %ls", serverJob, qUtf16Printable(server.lastError()));
        return std::function<void()>([self, document] {
            // Its state as canceled, at once.
            if (self && self->isFor(document)) {
                // Brings the next round forward, after a failed cancel too. If a round is already
                // under way, poll returns at once and that round schedules the next one.
                self->m_poll.stop();
                self->poll();
            }
        });
    });
}

// May be called at any time: it does nothing while a round is under way, while the timer runs or
// when no job is left. One young job sets the pace for all: jobs followed for 10 and 40 seconds
// give 500 ms, for 40 and 90 seconds 2 s.
void WebPrintingBridge::schedulePoll()
{
    if (m_polling || m_poll.isActive() || m_jobs.empty())
        return;
    bool young = false;
    for (const auto &[job, followed] : m_jobs)
        young = young || std::chrono::milliseconds(followed.followed.elapsed()) < kYoungFor;
    m_poll.start(young ? kPollYoung : kPollOld);
}

void WebPrintingBridge::poll()
{
    if (m_polling || m_jobs.empty())
        return;
    m_polling = true;
    // A copy of what the worker needs, since m_jobs belongs to the page's thread and may change
    // meanwhile.
    std::map<int, std::pair<QString, int>> asked;
    for (const auto &[job, followed] : m_jobs)
        asked.emplace(job, std::pair(followed.queue, followed.serverJob));
    m_access->queries().post([self = QPointer(this), document = m_document, asked](PrintServerConnection &server) {
        std::map<int, Polled> results;
        std::set<QString> stopped;
        std::set<QString> askedQueues;
        for (const auto &[job, where] : asked) {
            const auto &[queue, serverJob] = where;
            // True only the first time a queue is seen, so three jobs on two queues take two
            // printer queries and three job queries. A queue that gives no answer counts as not
            // stopped.
            if (askedQueues.insert(queue).second) {
                const std::optional<IppAttributes> printer
                    = server.printerAttributes(queue, {QStringLiteral("printer-state")});
                if (printer && isStopped(*printer))
                    stopped.insert(queue);
            }
            results[job] = Polled {.job = server.jobAttributes(serverJob), .printerStopped = stopped.contains(queue)};
        }
        return std::function<void()>([self, document, results] {
            if (!self)
                return;
            // Cleared whichever document the round was for: a new document's jobs cannot be polled
            // while it is set, and the schedulePoll below is what gets them started.
            self->m_polling = false;
            if (self->isFor(document))
                self->polled(results);
            self->schedulePoll();
        });
    });
}

// Compares each result with what the page was last told and sends only changes. Jobs are looked up
// anew, since one may have been dropped after the question went out.
void WebPrintingBridge::polled(const std::map<int, Polled> &results)
{
    for (const auto &[job, result] : results) {
        const auto found = m_jobs.find(job);
        // A job without an answer stays as it is and is asked after again in the next round.
        if (found == m_jobs.end() || !result.job)
            continue;
        if (result.job->isEmpty()) {
            // The server has let go of it (it keeps only so many).
            m_jobs.erase(found);
            continue;
        }
        const QVariantMap attributes = webJobAttributes(*result.job, result.printerStopped);
        if (attributes != found->second.attributes) {
            found->second.attributes = attributes;
            Q_EMIT jobChanged(job, attributes);
        }
        // Comes after jobChanged, so the page has heard the final state before the job is dropped.
        if (isFinalJobState(attributes.value(QStringLiteral("jobState")).toString()))
            m_jobs.erase(found);
    }
}

} // namespace ostrivan
