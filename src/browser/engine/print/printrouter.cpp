#include "printrouter.h"

#include "dialogprinter.h"
#include "directprinter.h"
#include "enginecompat.h"
#include "logging.h"
#include "navigation/trustedorigins.h"
#include "page/webpage.h"
#include "refusallog.h"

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

bool PrintRouter::mayAsk(WebPage &page, const PrintRequest &request, bool untrustedMayHaveAsked)
{
    // Printing is the shop's: a frame of another site that asks (or a frame
    // inside one, which that frame may steer) gets no print and no dialog,
    // which would hold the till (a frame that prints in a loop). Where the engine does not say which frame asked, it is
    // the page's only on a click or key of the till's own, one a dialog.
    const auto trusted = [&page](const QUrl &url) { return page.trusted().isTrusted(url); };
    const bool frameOfAnotherSite
        = !request.embeddedIn.isEmpty() && (!trusted(request.url) || !std::ranges::all_of(request.embeddedIn, trusted));
    if (!frameOfAnotherSite && (!untrustedMayHaveAsked || page.consumeTillGesture()))
        return true;
    const QString origin = TrustedOrigins::originOf(request.url);
    refusalLog().note(QtInfoMsg, lcPrint, QStringLiteral("print ") + origin,
        QStringLiteral("Refused to print for %1: a frame without the till's powers may have asked").arg(origin),
        QStringLiteral("refused prints for %1").arg(origin));
    return false;
}

void PrintRouter::printPage()
{
    route(printWholePage(m_view));
}

void PrintRouter::route(const PrintRequest &request)
{
    // When the engine cannot say which frame asked, an untrusted frame in
    // the page might have.
    auto *webPage = qobject_cast<WebPage *>(m_view->page());
    const bool untrustedMayHaveAsked = request.anyFrame && (!webPage || webPage->hasUntrustedFrames());
    if (webPage && !mayAsk(*webPage, request, untrustedMayHaveAsked))
        return;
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
