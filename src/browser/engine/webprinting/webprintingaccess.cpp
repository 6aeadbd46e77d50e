/*
 * Starts two workers that answer on this object's thread, and gives each attached page a bridge to
 * them.
 */
#include "webprintingaccess.h"

#include "page/pagechannel.h"
#include "page/webpage.h"
#include "printserverworker.h"
#include "webprintingbridge.h"

namespace ostrivan {

WebPrintingAccess::WebPrintingAccess(QStringList origins, PrintSpooler *spooler, QObject *parent)
    : QObject(parent)
    , m_origins(std::move(origins))
    , m_spooler(spooler)
    , m_jobs(std::make_unique<PrintServerWorker>(this))
    , m_queries(std::make_unique<PrintServerWorker>(this))
{
}

// Defined here, where PrintServerWorker is a complete type that the unique_ptrs can delete.
WebPrintingAccess::~WebPrintingAccess() = default;

void WebPrintingAccess::attach(WebPage *page)
{
    // The page is the bridge's QObject parent and deletes it.
    PageChannel::add(page, QStringLiteral("printing"), new WebPrintingBridge(this, page),
        QStringLiteral(":/ostrivan/webprinting/webprinting.js"), {{QStringLiteral("origins"), m_origins}});
}

} // namespace ostrivan
