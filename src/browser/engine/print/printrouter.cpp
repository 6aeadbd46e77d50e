#include "printrouter.h"

#include "dialogprinter.h"
#include "directprinter.h"
#include "enginecompat.h"
#include "page/webpage.h"

#include <QTimer>
#include <QWebEngineView>

#include <algorithm>

namespace ostrivan {

PrintRouter::PrintRouter(QWebEngineView *view, const Printers &printers, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_directPrinter(printers.direct)
    , m_dialogPrinter(new DialogPrinter(view, printers.spooler, this))
{
    onPrintRequested(view, this, [this](const PrintRequest &request) { route(request); });
}

PrintRouter::~PrintRouter() = default;

void PrintRouter::printPage()
{
    route(printWholePage(m_view));
}

void PrintRouter::route(const PrintRequest &request)
{
    // When the engine cannot say which frame asked, an untrusted frame in
    // the page might have.
    const auto *webPage = qobject_cast<const WebPage *>(m_view->page());
    const bool untrustedMayHaveAsked = request.anyFrame && (!webPage || webPage->hasUntrustedFrames());
    const bool allMayPrint = m_directPrinter && m_directPrinter->mayPrint(request.url)
        && std::ranges::all_of(request.embeddedIn, [this](const QUrl &url) { return m_directPrinter->mayPrint(url); });
    if (allMayPrint && !untrustedMayHaveAsked) {
        // Outside the engine's own signal, in the order asked.
        QTimer::singleShot(0, m_directPrinter, [printer = m_directPrinter, request] { printer->print(request); });
        return;
    }
    m_dialogPrinter->print();
}

} // namespace ostrivan
