#pragma once

#include "printrequest.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class QByteArray;
class QPageSize;

namespace ostrivan {

class PrintSpooler;
class TrustedOrigins;

// Prints the trusted origins' pages straight to one printer, with no dialog:
// a till's receipts. Each document's own PDF goes to the print server, on
// paper of the size its CSS asks for (@page size), margins and all, and
// prints come out in the order they were asked for. A missing printer is
// reported, and the page carries on; a stopped one is the print server's
// business, which holds the print until it starts again.
class DirectPrinter final : public QObject
{
    Q_OBJECT

public:
    // printer: the system's name for it; empty for the default printer.
    // The spooler must outlive this printer.
    DirectPrinter(const TrustedOrigins *trusted, QString printer, PrintSpooler *spooler, QObject *parent = nullptr);
    ~DirectPrinter() override;
    Q_DISABLE_COPY_MOVE(DirectPrinter)

    // Whether a request from url may print without a dialog.
    bool mayPrint(const QUrl &url) const;
    void print(const PrintRequest &request);

Q_SIGNALS:
    // A print did not come out; message says why, for the staff.
    void failed(const QString &message);

private:
    void startNext();
    // The page as the engine lays it out for printing.
    void printPage(quint64 id, const QPageSize &paperSize, const QString &printerName);
    void handOver(const QByteArray &pdf, const QString &printerName);
    void fail(const QString &message);

    const TrustedOrigins *m_trusted = nullptr;
    QString m_printer;
    PrintSpooler *m_spooler = nullptr;
    // The spooler's number for the print under way.
    quint64 m_spooled = 0;
    // The title the print server shows for it: the page's, when it asked.
    QString m_title;
    std::deque<PrintRequest> m_waiting;
    // The request being printed; a result for an older one is dropped.
    PrintRequest m_request;
    quint64 m_current = 0;
    bool m_busy = false;
    QTimer m_stalled;
    QMetaObject::Connection m_viewGone;
};

} // namespace ostrivan
