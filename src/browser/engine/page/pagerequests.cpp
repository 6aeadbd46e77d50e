/*
 * Judges the page's requests before they go out. A main frame's request is gathered into a
 * MainFrameRequest, passed to decideMainFrameRequest, and then either sent or redirected to an
 * address that isRefusal recognises, which WebPage::acceptNavigationRequest turns down. Subframe
 * navigations are not stopped here, only noted when a document without powers started them, so
 * that requestedByUntrusted can answer for them later. Those notes last until newDocument; leave
 * to resend a form lasts until it is used, taken back or expired.
 */
#include "pagerequests.h"

#include "desktop/desktophandover.h"
#include "logging.h"
#include "navigation/navigationpolicy.h"
#include "navigation/trustedorigins.h"
#include "refusallog.h"
#include "webpage.h"

#include <QTimer>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// How long staff's word to send a form again holds for the reload it is for.
constexpr auto kResendAllowedFor = 10s;
// The most navigations of frames without the till's trust kept for a
// document, for what they turn out to bring.
constexpr qsizetype kMostNavigationsKept = 4096;

const QUrl &refusalAddress()
{
    static const QUrl address(QStringLiteral("https://refused.invalid/"));
    return address;
}

MainFrameRequest::Kind kindOf(QWebEngineUrlRequestInfo::NavigationType type)
{
    using Kind = MainFrameRequest::Kind;
    switch (type) {
    case QWebEngineUrlRequestInfo::NavigationTypeTyped:
        return Kind::FromProgram;
    case QWebEngineUrlRequestInfo::NavigationTypeReload:
        return Kind::Reload;
    case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
        return Kind::History;
    // Links, submitted forms, redirects and other types count as started by a document, so once
    // sent they are noted against their initiator.
    default:
        break;
    }
    return Kind::FromDocument;
}

// The initiator as an origin: "null" for an opaque one, or for none.
QString initiatorOf(const QWebEngineUrlRequestInfo &info)
{
    const QUrl initiator = info.initiator();
    // An address without a host, such as data: or about:blank, counts as opaque too.
    if (!initiator.isValid() || initiator.host().isEmpty())
        return QStringLiteral("null");
    return TrustedOrigins::originOf(initiator);
}

} // namespace

PageRequests::PageRequests(WebPage *page)
    : QWebEngineUrlRequestInterceptor(page)
    , m_page(page)
{
}

PageRequests::~PageRequests() = default;

bool PageRequests::isRefusal(const QUrl &url)
{
    // Only the host is compared, so any path or query on it is a refusal as well.
    return url.host() == refusalAddress().host();
}

void PageRequests::allowResend()
{
    // A second call starts the ten seconds anew; it does not add up to two resends.
    m_resendAllowed = QDeadlineTimer(kResendAllowedFor);
}

void PageRequests::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // Told before anything is decided and for every resource type, so images and requests refused
    // below count as started too.
    if (m_started)
        m_started();
    const auto type = info.resourceType();
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        mainFrameRequest(info);
    } else if (type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame) {
        const QString initiator = initiatorOf(info);
        noteNavigation(info.requestUrl(), !m_page->trusted().hasPowers(QUrl(initiator)));
    }
}

void PageRequests::mainFrameRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    MainFrameRequest request {
        .url = url,
        .kind = kindOf(info.navigationType()),
        .initiator = initiatorOf(info),
        .shownOrigin = m_page->shownOrigin(),
        .sendsForm = info.requestMethod() == "POST",
        // The engine tells a form's submission, and the redirects that follow
        // it, by its type; a script's reload of what a form sent comes as a
        // link (Qt 6.4) or a reload.
        .formSubmitted = info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeFormSubmitted,
        .opensWindow = m_page->isUncheckedWindow(),
    };
    request.initiatorActivated = m_page->frameActivated(request.initiator);
    request.resendAllowed = !m_resendAllowed.hasExpired();
    // Taking clears the note that acceptNavigationRequest left for this address, so it must be
    // read just once per request; another address gets Refused and leaves the note in place.
    request.elsewhere = m_page->takeBoundElsewhere(url);
    const RequestVerdict verdict = decideMainFrameRequest(request, m_page->trusted());
    qCDebug(lcPage, "Main frame request for %ls by %ls (shown: %ls, type %d, form %d, window %d): verdict %d",
        qUtf16Printable(url.toDisplayString()), qUtf16Printable(request.initiator),
        qUtf16Printable(request.shownOrigin), int(info.navigationType()), request.sendsForm, request.opensWindow,
        int(verdict));
    // Told for either outcome, as the window's decision waits for it. This clears the page's
    // unchecked flag, so the code below relies on the copy in opensWindow.
    if (request.opensWindow)
        m_page->windowRequestChecked(verdict == RequestVerdict::Send, request.initiator);
    switch (verdict) {
    case RequestVerdict::Send: {
        // One word of staff sends one form: a GET leaves it for the POST it was given for.
        if (request.sendsForm && request.resendAllowed)
            m_resendAllowed = QDeadlineTimer(0);
        const bool byFrame = request.kind == MainFrameRequest::Kind::FromDocument
            && request.initiator != request.shownOrigin && !m_page->trusted().hasPowers(QUrl(request.initiator));
        // A window's first request is noted whatever its kind, since its opener started it.
        if (request.kind == MainFrameRequest::Kind::FromDocument || request.opensWindow)
            noteNavigation(url, !m_page->trusted().hasPowers(QUrl(request.initiator)));
        m_page->noteMainFrameRequest(url, request.sendsForm, byFrame);
        return;
    }
    case RequestVerdict::Desktop:
        openOnDesktop(url, m_page, [page = m_page, url] { Q_EMIT page->desktopHandOverFailed(url); });
        break;
    case RequestVerdict::Notice:
        Q_EMIT m_page->navigationRefused(url);
        break;
    case RequestVerdict::RefuseResend:
        // A page that reloads itself in a loop is told of once, then counted.
        refusalLog().note(QtWarningMsg, lcPage, QStringLiteral("resend ") + TrustedOrigins::originOf(url),
            QStringLiteral("Did not send the form at %1 again: staff did not ask for it")
                .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
            QStringLiteral("forms not sent again to %1").arg(TrustedOrigins::originOf(url)));
        // Asked outside the engine's question about this request.
        QTimer::singleShot(0, m_page, &WebPage::askToResendForm);
        break;
    case RequestVerdict::Refuse:
        refusalLog().note(QtInfoMsg, lcPage,
            QStringLiteral("navigation %1 %2").arg(request.initiator, TrustedOrigins::originOf(url)),
            QStringLiteral("Refused to move the page to %1 for a document of %2")
                .arg(TrustedOrigins::originOf(url), request.initiator),
            QStringLiteral("refused moves of the page to %1 for documents of %2")
                .arg(TrustedOrigins::originOf(url), request.initiator));
        break;
    }
    // Reached by every verdict but Send, which returns above: an address handed to the desktop
    // must not load in the page as well.
    info.redirect(refusalAddress());
}

void PageRequests::noteNavigation(const QUrl &url, bool untrusted)
{
    if (!untrusted || m_tooManyUntrusted)
        return;
    // Checked before the insert, so 4096 addresses fit and the next untrusted navigation trips the
    // flag, even one to an address already kept. Clearing loses nothing, as the flag then answers
    // for all.
    if (m_untrustedNavigations.size() >= kMostNavigationsKept) {
        m_tooManyUntrusted = true;
        m_untrustedNavigations.clear();
        return;
    }
    m_untrustedNavigations.insert(url);
}

bool PageRequests::requestedByUntrusted(const QUrl &url) const
{
    // Past the bound this errs towards distrust: an address the page itself asked for counts as a
    // frame's too.
    return m_tooManyUntrusted || m_untrustedNavigations.contains(url);
}

void PageRequests::newDocument()
{
    // Both are reset together: a flag left set would count every address of the new document as
    // untrusted.
    m_untrustedNavigations.clear();
    m_tooManyUntrusted = false;
}

} // namespace ostrivan
