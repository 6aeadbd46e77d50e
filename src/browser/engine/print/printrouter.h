#pragma once

#include "printrequest.h"

#include <QObject>
#include <QPointer>

class QWebEngineView;

namespace ostrivan {

class WebPage;
class DialogPrinter;
class DirectPrinter;
class PrintSpooler;

// Where a page's prints go.
struct Printers
{
    // Null in a build that always asks.
    DirectPrinter *direct = nullptr;
    // What hands every print to the print server.
    PrintSpooler *spooler = nullptr;
};

// Sends each print that a view's page asks for, or that Ctrl+P asks for,
// where it belongs: straight to the printer for the trusted origins in a
// build that prints without a dialog, unless an untrusted frame may have
// asked; through the print dialog otherwise.
class PrintRouter final : public QObject
{
    Q_OBJECT

public:
    // The view and the printers must outlive this router.
    PrintRouter(QWebEngineView *view, const Printers &printers, QObject *parent);
    ~PrintRouter() override;
    Q_DISABLE_COPY_MOVE(PrintRouter)

    void route(const PrintRequest &request);
    // The whole page, as Ctrl+P asks for it.
    void printPage();

private:
    // Whether the request may print, or ask staff to; said in the log if not.
    static bool mayAsk(WebPage &page, const PrintRequest &request, bool untrustedMayHaveAsked);

    QWebEngineView *m_view = nullptr;
    QPointer<DirectPrinter> m_directPrinter;
    DialogPrinter *m_dialogPrinter = nullptr;
};

} // namespace ostrivan
