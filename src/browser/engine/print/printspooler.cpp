#include "printspooler.h"

#include "logging.h"

#include <QEventLoop>
#include <QSaveFile>
#include <QTimer>

#include <mutex>
#include <thread>
#include <utility>

#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
#include "cupsqueue.h"
#else
#include "pdfpages.h"

#include <QPrinter>
#endif

namespace ostrivan {

// Where a worker leaves its result: the spooler may have gone by then.
struct PrintSpooler::Mailbox
{
    std::mutex mutex;
    PrintSpooler *receiver = nullptr;
};

namespace {

// How often the print server is asked whether prints still wait at a
// stopped printer, while some do.
constexpr auto kCheckHeldEvery = std::chrono::seconds(2);

// What became of a print handed over.
struct Sent
{
    QString printer;
    QString error;
    bool held = false;
    // The server's number for it; 0 where there is none.
    int job = 0;
};

Sent saveToFile(const PrintSpooler::Job &job)
{
    QSaveFile file(job.file);
    if (!file.open(QIODevice::WriteOnly) || file.write(job.pdf) != job.pdf.size() || !file.commit())
        return {.printer = job.file, .error = file.errorString(), .held = false, .job = 0};
    return {.printer = job.file, .error = {}, .held = false, .job = 0};
}

#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
// On a worker thread: the server may take its time, or not answer at all.
constexpr bool kSendsOnWorker = true;

Sent send(const PrintSpooler::Job &job)
{
    if (!job.file.isEmpty())
        return saveToFile(job);
    const cupsqueue::Handed handed = cupsqueue::submitPdf(job.printer, job.title, job.pdf, cupsOptions(job.choices));
    return {.printer = handed.printer, .error = handed.error, .held = handed.held, .job = handed.job};
}
#else
// Qt's printer draws on the user-interface thread only.
constexpr bool kSendsOnWorker = false;

Sent send(const PrintSpooler::Job &job)
{
    if (!job.file.isEmpty())
        return saveToFile(job);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(job.printer);
    printer.setDocName(job.title);
    printer.setCopyCount(job.choices.copies);
    printer.setCollateCopies(job.choices.collate);
    using Sides = PrintChoices::Sides;
    switch (job.choices.sides) {
    case Sides::PrinterDefault:
        break;
    case Sides::OneSided:
        printer.setDuplex(QPrinter::DuplexNone);
        break;
    case Sides::LongEdge:
        printer.setDuplex(QPrinter::DuplexLongSide);
        break;
    case Sides::ShortEdge:
        printer.setDuplex(QPrinter::DuplexShortSide);
        break;
    }
    if (job.choices.colour != PrintChoices::Colour::PrinterDefault)
        printer.setColorMode(
            job.choices.colour == PrintChoices::Colour::Colour ? QPrinter::Color : QPrinter::GrayScale);
    if (job.choices.paper.isValid())
        printer.setPageSize(job.choices.paper);
    const QString name = printer.printerName();
    switch (PdfPages::print(
        job.pdf, printer, job.choices.fitToPaper ? PdfPages::Paper::Chosen : PdfPages::Paper::PagesOwn)) {
    case PdfPages::Result::Printed:
        return {.printer = name, .error = {}, .held = false, .job = 0};
    case PdfPages::Result::Unreadable:
        return {.printer = name,
            .error = PrintSpooler::tr("The page could not be made ready for printing."),
            .held = false,
            .job = 0};
    case PdfPages::Result::NotReached:
        return {.printer = name,
            .error = PrintSpooler::tr("The printer “%1” could not be reached.").arg(name),
            .held = false,
            .job = 0};
    case PdfPages::Result::NotTaken:
        break;
    }
    return {.printer = name,
        .error = PrintSpooler::tr("The printer “%1” did not take the print.").arg(name),
        .held = false,
        .job = 0};
}
#endif

} // namespace

PrintSpooler::PrintSpooler(QObject *parent)
    : QObject(parent)
    , m_mailbox(std::make_shared<Mailbox>())
    , m_heldCheck(new QTimer(this))
{
    m_mailbox->receiver = this;
    m_heldCheck->setInterval(kCheckHeldEvery);
    connect(m_heldCheck, &QTimer::timeout, this, &PrintSpooler::checkHeld);
}

PrintSpooler::~PrintSpooler()
{
    // A worker still talking to the server finishes on its own; its result
    // has nobody to go to.
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->receiver = nullptr;
}

quint64 PrintSpooler::expect(const QString &title)
{
    const quint64 print = ++m_next;
    m_expected.emplace(print, title);
    return print;
}

void PrintSpooler::hand(quint64 print, Job job)
{
    m_expected.erase(print);
    m_waiting.emplace_back(print, std::move(job));
    startNext();
}

void PrintSpooler::drop(quint64 print)
{
    m_expected.erase(print);
    if (!busy() && m_settled)
        m_settled();
}

bool PrintSpooler::busy() const
{
    return !m_expected.empty() || !m_waiting.empty() || m_current != 0;
}

void PrintSpooler::startNext()
{
    if (m_current != 0 || m_waiting.empty())
        return;
    auto [print, job] = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_current = print;
    m_currentTitle = job.title;
    qCDebug(lcPrint, "Handing %ls (%lld bytes of PDF) to %ls", qUtf16Printable(job.title), qint64(job.pdf.size()),
        qUtf16Printable(job.file.isEmpty() ? job.printer : job.file));
    if (!kSendsOnWorker) {
        // Outside the call that handed it over, as the worker's would be.
        QTimer::singleShot(0, this, [this, job = std::move(job)] {
            const Sent sent = send(job);
            onResult(sent.printer, sent.error, sent.held, sent.job);
        });
        return;
    }
    std::thread([mailbox = m_mailbox, job = std::move(job)] {
        const Sent sent = send(job);
        const std::lock_guard lock(mailbox->mutex);
        if (PrintSpooler *receiver = mailbox->receiver)
            QMetaObject::invokeMethod(
                receiver, [receiver, sent] { receiver->onResult(sent.printer, sent.error, sent.held, sent.job); },
                Qt::QueuedConnection);
    }).detach();
}

void PrintSpooler::onResult(const QString &printer, const QString &error, bool held, int job)
{
    m_current = 0;
    if (!error.isEmpty()) {
        qCWarning(lcPrint, "Could not print: %ls", qUtf16Printable(error));
        Q_EMIT failed(error);
    } else {
        qCDebug(lcPrint, "%ls has %ls%s", qUtf16Printable(printer), qUtf16Printable(m_currentTitle),
            held ? ", waiting until the printer is started" : "");
        if (held && job != 0) {
            m_held[printer].append(job);
            m_heldCheck->start();
        }
        Q_EMIT handedOver(printer, held);
    }
    m_currentTitle.clear();
    startNext();
    if (!busy() && m_settled)
        m_settled();
}

void PrintSpooler::checkHeld()
{
#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
    if (m_checkingHeld)
        return;
    m_checkingHeld = true;
    std::thread([mailbox = m_mailbox, held = m_held] {
        QHash<QString, QList<int>> waiting;
        for (auto printer = held.cbegin(); printer != held.cend(); ++printer)
            waiting.insert(printer.key(), cupsqueue::waitingAtStopped(printer.key(), printer.value()));
        const std::lock_guard lock(mailbox->mutex);
        if (PrintSpooler *receiver = mailbox->receiver)
            QMetaObject::invokeMethod(
                receiver, [receiver, held, waiting] { receiver->onHeldChecked(held, waiting); }, Qt::QueuedConnection);
    }).detach();
#endif
}

void PrintSpooler::onHeldChecked(const QHash<QString, QList<int>> &asked, const QHash<QString, QList<int>> &waiting)
{
    m_checkingHeld = false;
    for (auto printer = asked.cbegin(); printer != asked.cend(); ++printer) {
        QList<int> &held = m_held[printer.key()];
        // A print held since the server was asked is still held.
        const QList<int> stillWaiting = waiting.value(printer.key());
        held.removeIf([&printer, &stillWaiting](
                          int job) { return printer.value().contains(job) && !stillWaiting.contains(job); });
        if (held.isEmpty()) {
            m_held.remove(printer.key());
            qCDebug(lcPrint, "%ls holds no print any more", qUtf16Printable(printer.key()));
            Q_EMIT releasedHeld(printer.key());
        }
    }
    if (m_held.isEmpty())
        m_heldCheck->stop();
}

void PrintSpooler::finish(QDeadlineTimer deadline)
{
    if (busy() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        m_settled = [&loop] { loop.quit(); };
        // Nothing staff do reaches a window that is going.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_settled = nullptr;
    }
    const auto lost = [](const QString &title) {
        qCWarning(
            lcPrint, "A print did not reach the print server before the program ended: %ls", qUtf16Printable(title));
    };
    for (const auto &[print, title] : m_expected)
        lost(title);
    for (const auto &[print, job] : m_waiting)
        lost(job.title);
    if (m_current != 0)
        lost(m_currentTitle);
}

} // namespace ostrivan
