#include "navigationpolicy.h"

#include "trustedorigins.h"

namespace ostrivan {

namespace {

// Schemes that the desktop, not the engine, handles when the user follows
// a link that uses them. No other scheme ever leaves the engine.
bool isDesktopScheme(const QString &scheme)
{
    return scheme == u"mailto" || scheme == u"tel";
}

bool isWebScheme(const QString &scheme)
{
    return scheme == u"https" || scheme == u"http";
}

// What the engine itself makes or shows: empty documents, a page's own blobs
// and data, and its error pages.
bool isEngineScheme(const QString &scheme)
{
    return scheme == u"about" || scheme == u"blob" || scheme == u"data" || scheme == u"chrome-error";
}

} // namespace

bool isEmptyDocument(const QUrl &url)
{
    return url.isEmpty() || (url.scheme() == u"about" && url.path() == u"blank");
}

NavigationVerdict decideNavigation(const NavigationRequest &request, const TrustedOrigins &trusted)
{
    // Schemes the engine does not know reach this point only after a user's
    // gesture, and the engine hands whatever is shown here to the desktop
    // itself: nothing but the web's own schemes is ever shown.
    const QString scheme = request.url.scheme();
    if (isDesktopScheme(scheme))
        return request.userFollowed ? NavigationVerdict::Desktop : NavigationVerdict::Refuse;
    if (isEngineScheme(scheme)) {
        // A blob of an untrusted origin may fill a frame, never the page.
        if (request.mainFrame && scheme == u"blob" && !trusted.isTrusted(request.url))
            return NavigationVerdict::Refuse;
        // An empty document takes the origin of whoever sent the page
        // there: a frame of another site would own the till's window.
        if (request.mainFrame && scheme == u"about" && !request.emptyWindow)
            return NavigationVerdict::Refuse;
        return NavigationVerdict::Show;
    }
    if (!isWebScheme(scheme))
        return NavigationVerdict::Refuse;
    if (!request.mainFrame) {
        // Frames may show https content from anywhere (payment fields, maps);
        // they cannot move the page itself, which is a main-frame request.
        return scheme == u"https" ? NavigationVerdict::Show : NavigationVerdict::Refuse;
    }
    if (trusted.isTrusted(request.url))
        return NavigationVerdict::Show;
    return request.userFollowed ? NavigationVerdict::Desktop : NavigationVerdict::Notice;
}

NewWindowVerdict decideNewWindow(const QUrl &url, bool userInitiated, const TrustedOrigins &trusted)
{
    // As a browser's popup blocker: only the user opens windows.
    if (!userInitiated)
        return NewWindowVerdict::Block;
    if (isEmptyDocument(url))
        return NewWindowVerdict::OpenEmpty;
    if (trusted.isTrusted(url))
        return NewWindowVerdict::Open;
    if (isWebScheme(url.scheme()) || isDesktopScheme(url.scheme()))
        return NewWindowVerdict::Desktop;
    return NewWindowVerdict::Block;
}

bool keepsNewWindow(const NewWindowCreator &creator, const TrustedOrigins &trusted)
{
    if (!creator.holdsWindow && creator.origin == u"null")
        return !creator.emptyWindow;
    const QUrl origin(creator.origin);
    return origin.isValid() && origin.path().isEmpty() && trusted.isTrusted(origin);
}

RequestVerdict decideMainFrameRequest(const MainFrameRequest &request, const TrustedOrigins &trusted)
{
    using Kind = MainFrameRequest::Kind;
    // A form sent again: by a reload, or by a page's own script that shows
    // its answer again. Back and forward send nothing: the engine shows what
    // it kept, or says it has nothing. A window's first form is new.
    const bool sentAgain = request.kind == Kind::Reload
        || (request.kind == Kind::FromDocument && !request.formSubmitted && !request.opensWindow);
    if (request.sendsForm && sentAgain && !request.resendAllowed)
        return RequestVerdict::RefuseResend;
    const bool destinationTrusted = trusted.isTrusted(request.url);
    if (request.kind != Kind::FromDocument)
        return destinationTrusted ? RequestVerdict::Send : RequestVerdict::Refuse;
    const QUrl initiator(request.initiator);
    if (request.opensWindow) {
        // As keepsNewWindow: the shop's own sites open windows.
        if (!trusted.isTrusted(initiator))
            return RequestVerdict::Refuse;
    } else if (request.initiator != request.shownOrigin && !trusted.hasPowers(initiator)) {
        // A frame of another origin: never elsewhere, and into the till's
        // own sites only on the user's click in it.
        return destinationTrusted && request.initiatorActivated ? RequestVerdict::Send : RequestVerdict::Refuse;
    }
    if (destinationTrusted)
        return RequestVerdict::Send;
    switch (request.elsewhere) {
    case MainFrameRequest::Elsewhere::Desktop:
        return RequestVerdict::Desktop;
    case MainFrameRequest::Elsewhere::Notice:
        return RequestVerdict::Notice;
    case MainFrameRequest::Elsewhere::Refused:
        break;
    }
    return RequestVerdict::Refuse;
}

} // namespace ostrivan
