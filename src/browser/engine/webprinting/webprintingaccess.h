#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace ostrivan {

class PrintServerWorker;
class PrintSpooler;
class WebPage;

// The Web Printing API (window.printing) for the trusted origins' top
// documents, over the system's print server (CUPS): its queues, their
// state, jobs of PDF or raw bytes, each followed to its end. The server is
// reached from two threads of the program's own: one hands over the jobs,
// in the order pages submit them; the other answers everything else, so
// that a large job never holds up a question about a queue.
class WebPrintingAccess final : public QObject
{
    Q_OBJECT

public:
    // origins: where pages get window.printing (see originsWithPrinting).
    // The spooler, which the program's end waits for, must outlive this.
    WebPrintingAccess(QStringList origins, PrintSpooler *spooler, QObject *parent = nullptr);
    ~WebPrintingAccess() override;
    Q_DISABLE_COPY_MOVE(WebPrintingAccess)

    // Gives the page window.printing, for its trusted top documents.
    void attach(WebPage *page);

    PrintSpooler *spooler() const { return m_spooler; }
    PrintServerWorker &jobs() { return *m_jobs; }
    PrintServerWorker &queries() { return *m_queries; }

private:
    QStringList m_origins;
    PrintSpooler *m_spooler;
    std::unique_ptr<PrintServerWorker> m_jobs;
    std::unique_ptr<PrintServerWorker> m_queries;
};

} // namespace ostrivan
