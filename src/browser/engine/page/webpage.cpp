#include "webpage.h"

#include "desktop/desktophandover.h"
#include "enginecompat.h"
#include "keepscripts.h"
#include "logging.h"
#include "navigation/mainframeclaims.h"
#include "navigation/navigationpolicy.h"
#include "navigation/trustedorigins.h"
#include "pagedialogs.h"
#include "pagedocuments.h"
#include "pagerequests.h"
#include "refusallog.h"

#include <QAuthenticator>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <array>
#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// How long a click or key press counts as the user's go-ahead: Chromium's
// transient user activation lasts as long.
constexpr auto kUserActivationLasts = 5s;
// How long staff's back or forward waits for the engine to ask about it.
constexpr auto kStaffHistoryWaits = 2s;
// How long a screen named for full screen waits for the request.
constexpr auto kNextFullScreenWaits = 2s;

bool isWebScheme(const QUrl &url)
{
    return url.scheme() == u"https" || url.scheme() == u"http";
}

const char *levelName(QWebEnginePage::JavaScriptConsoleMessageLevel level)
{
    switch (level) {
    case QWebEnginePage::InfoMessageLevel:
        return "info";
    case QWebEnginePage::WarningMessageLevel:
        return "warning";
    case QWebEnginePage::ErrorMessageLevel:
        break;
    }
    return "error";
}

} // namespace

WebPage::WebPage(QWebEngineProfile *profile, PermissionBroker *permissions, const TrustedOrigins *trusted,
    MainFrameClaims *claims, PopupFactory popups)
    : QWebEnginePage(profile)
    , m_trusted(trusted)
    , m_claims(claims)
    , m_popups(std::move(popups))
    , m_requests(new PageRequests(this))
    , m_dialogs(new PageDialogs(this))
    , m_documents(new PageDocuments(this, trusted))
{
    setUrlRequestInterceptor(m_requests);
    connect(m_dialogs, &PageDialogs::reloadRequested, this, &WebPage::reloadByStaff);
    // A reload that starts has passed any guard, or had none.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_staffReload = false; });

    connect(m_documents, &PageDocuments::untrustedFrameFullScreen, this, &WebPage::untrustedFrameFullScreen);
    connect(m_documents, &PageDocuments::untrustedFramesChanged, this, &WebPage::updateClipboardAccess);
    // A gesture belongs to the document it was made in: it ends when the
    // next one has loaded (a navigation is decided on before that).
    // An empty window's own empty document keeps the gesture that opened it.
    connect(this, &QWebEnginePage::loadFinished, this, [this] {
        if (!isEmptyDocument(url()))
            m_lastUserInput.invalidate();
    });
    // The engine does not ask about a move to an empty document, which
    // takes the origin of whoever asked for it: a frame of another site
    // that sent the page there (top.location = 'about:blank', after a click
    // in it) would own the till's window. A page that was not opened empty
    // goes straight back to what it showed.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &shown) {
        if (shown.scheme() != u"about") {
            if (!shown.isEmpty())
                m_lastShown = shown;
            return;
        }
        if (m_emptyWindow || m_lastShown.isEmpty())
            return;
        qCInfo(lcPage, "Refused an empty document in place of %ls", qUtf16Printable(m_lastShown.toDisplayString()));
        QTimer::singleShot(0, this, [this] { setUrl(m_lastShown); });
    });
    // The Fullscreen API, off in Qt by default: the shop's pages may fill
    // the screen (a customer display, a slideshow); which frames may is
    // decided as each asks (PageFrame).
    settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // The engine's PDF viewer, off in Qt by default (a PDF is saved instead):
    // receipts and invoices open in it as in Chrome. It draws in the
    // renderer's sandbox; a PDF sent as an attachment is still saved.
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    connect(m_documents, &PageDocuments::documentCreated, this, &WebPage::documentCreated);
    connect(m_documents, &PageDocuments::documentCreated, this, [this](const QString &origin) {
        m_documentHasPowers = m_trusted->hasPowers(QUrl(origin));
        m_requests->newDocument();
        updateClipboardAccess();
        m_dialogs->newDocument();
        // The document comes from the main frame's last request.
        m_documentSentForm = m_requestSentForm;
        if (!m_requestSentForm && m_trusted->isTrusted(m_requestUrl)
            && TrustedOrigins::originOf(m_requestUrl) == origin)
            m_lastPlainAddress = m_requestUrl;
    });
    // No document is left to call in.
    connect(this, &QWebEnginePage::renderProcessTerminated, m_documents, &PageDocuments::forget);
    routePermissionRequests(this, permissions);
    connect(this, &QWebEnginePage::newWindowRequested, this, &WebPage::onNewWindowRequested);
    connect(this, &QWebEnginePage::authenticationRequired, this,
        [this](const QUrl &url, QAuthenticator *authenticator) { askForCredentials(url, authenticator, {}); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this, &WebPage::askForCredentials);
    // Certificate errors are left alone: the engine then refuses the page.
}

WebPage::~WebPage()
{
    setUrlRequestInterceptor(nullptr);
    // The engine answers scripts still running with nothing while it
    // destroys the page, after this part of it has gone.
    *m_alive = false;
}

QString WebPage::shownOrigin() const
{
    // The engine does not always run the program's script in a document
    // of a renderer it has just given the page (Qt 6.4, a same-site move
    // while a popup of that site opens): the address knows.
    const QUrl shown = url();
    if (isWebScheme(shown))
        return TrustedOrigins::originOf(shown);
    return m_documents->origin();
}

std::optional<QString> WebPage::poweredDocumentOrigin() const
{
    const QUrl shown = url();
    if (!m_trusted->hasPowers(shown) || shown.scheme() != u"https"
        || TrustedOrigins::originOf(shown) != m_documents->origin())
        return std::nullopt;
    return m_documents->origin();
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    // Every new window is decided on, and opened, in onNewWindowRequested;
    // one it left alone is not opened.
    return nullptr;
}

void WebPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceId)
{
    if (m_documents->take(message))
        return;
    // At debug level, whatever the page's: its own errors are not the
    // program's failures.
    qCDebug(lcPageConsole, "%ls:%d: %ls (%s)", qUtf16Printable(sourceId), lineNumber, qUtf16Printable(message),
        levelName(level));
}

void WebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &message)
{
    m_dialogs->alert(securityOrigin, message);
}

bool WebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &message)
{
    // The engine asks the page's guard (beforeunload) through here, with
    // its own text.
    if (message == beforeUnloadQuestion())
        return askToLeave(securityOrigin);
    return m_dialogs->confirm(securityOrigin, message);
}

bool WebPage::javaScriptPrompt(
    const QUrl &securityOrigin, const QString &message, const QString &defaultValue, QString *result)
{
    return m_dialogs->prompt(securityOrigin, message, defaultValue, result);
}

void WebPage::watchRequests(std::function<void()> started)
{
    m_requests->onRequestStarted(std::move(started));
}

bool WebPage::isAsking() const
{
    return m_dialogs->isAsking();
}

void WebPage::setLeaving(bool leaving)
{
    m_dialogs->setLeaving(leaving);
}

void WebPage::reloadByStaff()
{
    if (m_beforeStaffReload && m_beforeStaffReload())
        return;
    // A question still open is answered Cancel first; the reload follows
    // once it has returned to the engine.
    if (m_dialogs->isAsking()) {
        m_dialogs->closeAll();
        QTimer::singleShot(0, this, &WebPage::reloadByStaff);
        return;
    }
    QPointer<WebPage> alive(this);
    if (m_documentSentForm && (!staffSayResend() || !alive))
        return;
    m_staffReload = true;
    triggerAction(QWebEnginePage::Reload);
}

bool WebPage::staffSayResend()
{
    // One question at a time, however often the page or staff reload.
    if (m_askingToResend)
        return false;
    m_askingToResend = true;
    QPointer<WebPage> alive(this);
    const bool resend = m_dialogs->askToResend();
    if (!alive)
        return false;
    m_askingToResend = false;
    if (resend)
        m_requests->allowResend();
    return resend;
}

void WebPage::goInHistoryByStaff(WebAction action)
{
    m_historyByStaff = QDeadlineTimer(kStaffHistoryWaits);
    triggerAction(action);
}

void WebPage::resendForm()
{
    m_requests->allowResend();
    triggerAction(QWebEnginePage::Reload);
}

void WebPage::askToResendForm()
{
    QPointer<WebPage> alive(this);
    if (staffSayResend() && alive)
        triggerAction(QWebEnginePage::Reload);
}

void WebPage::showAgainAfterCrash()
{
    if (!m_documentSentForm) {
        triggerAction(QWebEnginePage::Reload);
        return;
    }
    const QUrl address = m_lastPlainAddress.isEmpty() ? m_trusted->startAddress() : m_lastPlainAddress;
    qCWarning(lcPage,
        "The page at %ls stopped working while it showed what a form sent; went to %ls instead of sending the form "
        "again",
        qUtf16Printable(TrustedOrigins::originOf(url())), qUtf16Printable(address.toDisplayString()));
    Q_EMIT wentBackInsteadOfResending(address);
    setUrl(address);
}

bool WebPage::askToLeave(const QUrl &securityOrigin)
{
    const bool reload = std::exchange(m_staffReload, false);
    if (m_leavingUnasked)
        return true;
    const QString origin = TrustedOrigins::originOf(securityOrigin);
    // A frame of another origin (an advertisement) does not hold the till.
    if (!m_trusted->hasPowers(securityOrigin)) {
        qCInfo(lcPage, "Left the page without the question that a frame of %ls asked", qUtf16Printable(origin));
        Q_EMIT leaveQuestionAnswered(true);
        return true;
    }
    if (reload) {
        const bool go = m_dialogs->askToLeave(securityOrigin, true);
        if (!go)
            m_requests->forbidResend();
        return go;
    }
    Q_EMIT leaveQuestionShown();
    QPointer<WebPage> alive(this);
    const bool leave = m_dialogs->askToLeave(securityOrigin, false);
    if (alive)
        Q_EMIT leaveQuestionAnswered(leave);
    return leave;
}

void WebPage::noteUserActivation()
{
    m_documents->noteUserInput();
    m_lastUserInput.start();
}

bool WebPage::consumeUserActivation()
{
    const bool active = userIsActive();
    m_lastUserInput.invalidate();
    return active;
}

bool WebPage::consumeTillGesture()
{
    const bool till = userIsActive() && !untrustedFrameActivated();
    m_lastUserInput.invalidate();
    return till;
}

bool WebPage::userIsActive() const
{
    return m_lastUserInput.isValid() && std::chrono::milliseconds(m_lastUserInput.elapsed()) < kUserActivationLasts;
}

bool WebPage::hasUntrustedFrames() const
{
    return m_documents->hasUntrustedFrames();
}

bool WebPage::frameActivated(const QString &origin) const
{
    return m_documents->frameActivated(origin);
}

bool WebPage::untrustedFrameActivated() const
{
    return m_documents->untrustedFrameActivated();
}

MainFrameRequest::Elsewhere WebPage::takeBoundElsewhere(const QUrl &url)
{
    if (m_boundElsewhere.isEmpty() || m_boundElsewhere != url)
        return MainFrameRequest::Elsewhere::Refused;
    m_boundElsewhere.clear();
    return std::exchange(m_boundAs, MainFrameRequest::Elsewhere::Refused);
}

void WebPage::noteMainFrameRequest(const QUrl &url, bool sendsForm, bool byFrame)
{
    m_requestUrl = url;
    m_requestSentForm = sendsForm;
    m_requestByFrame = byFrame;
}

bool WebPage::requestedByUntrusted(const QUrl &url) const
{
    return m_requests->requestedByUntrusted(url);
}

QStringList WebPage::chooseFiles(
    FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes)
{
    // The engine does not say which frame asks; one needs the user's click,
    // and a frame of another origin that has just had one may be it.
    if (untrustedFrameActivated()) {
        qCInfo(lcPage, "Refused the file chooser: a frame without the till's powers may have asked");
        return {};
    }
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void WebPage::checkCreator()
{
    // Qt does not say which frame asked for a window; an advertisement's
    // frame must not open one that looks like the till's. The window's
    // first, empty document has its creator's origin (its address,
    // about:blank, has none): read in the program's world, where the
    // opener's scripts cannot replace self.origin, and asked for before the
    // window's own address has even been requested, so answered by that
    // empty document.
    runJavaScript(QStringLiteral("[self.origin, window.opener !== null]"), QWebEngineScript::ApplicationWorld,
        [self = this, alive = m_alive](const QVariant &answer) {
            if (!*alive)
                return;
            const QVariantList told = answer.toList();
            const NewWindowCreator creator {.origin = told.value(0).toString(),
                .holdsWindow = told.value(1, true).toBool(),
                .emptyWindow = self->m_emptyWindow};
            const bool kept = keepsNewWindow(creator, *self->m_trusted);
            if (!kept && !self->m_windowDecided)
                qCInfo(lcPage, "Refused a window opened by a frame of %ls", qUtf16Printable(creator.origin));
            self->m_keptByCreator = kept;
            self->decideWindow();
        });
}

void WebPage::windowRequestChecked(bool kept, const QString &initiator)
{
    if (!m_uncheckedWindow)
        return;
    m_uncheckedWindow = false;
    // The window's first request is its opener's: a noopener window or a
    // target=_blank link has no creator to read, but its request names the
    // document that asked.
    if (!kept && !m_windowDecided && !initiator.isEmpty())
        qCInfo(lcPage, "Refused a window opened by a frame of %ls", qUtf16Printable(initiator));
    m_keptByRequest = kept;
    decideWindow();
}

void WebPage::decideWindow()
{
    if (m_windowDecided)
        return;
    const bool refused = m_keptByCreator == false || m_keptByRequest == false;
    if (!refused && (!m_keptByCreator || !m_keptByRequest))
        return;
    m_windowDecided = true;
    Q_EMIT creatorChecked(!refused);
}

void WebPage::setNextFullScreenScreen(QScreen *screen)
{
    m_nextFullScreen = screen;
    m_nextFullScreenSet.start();
}

QScreen *WebPage::takeNextFullScreenScreen()
{
    // The page asks for full screen right after naming the screen; a
    // request that failed leaves no screen for a later one.
    QScreen *screen = std::exchange(m_nextFullScreen, nullptr);
    return std::chrono::milliseconds(m_nextFullScreenSet.elapsed()) <= kNextFullScreenWaits ? screen : nullptr;
}

void WebPage::openedEmptyBy(WebPage *opener)
{
    m_emptyWindow = true;
    // Its opener fills it, or sends it somewhere, later: no request of its
    // own tells who opened it.
    m_keptByRequest = true;
    m_opener = opener;
    // The window comes from the user's click in the opener: the page's
    // first navigation of it is the user's, as Chromium's popups inherit
    // their opener's activation.
    m_lastUserInput = opener->m_lastUserInput;
}

void WebPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    const QUrl url = request.requestedUrl();
    switch (decideNewWindow(url, request.isUserInitiated(), *m_trusted)) {
    case NewWindowVerdict::Open:
    case NewWindowVerdict::OpenEmpty:
        if (WebPage *popup = m_popups
                ? m_popups({.geometry = request.requestedGeometry(), .opener = this, .blank = isEmptyDocument(url)})
                : nullptr) {
            popup->m_uncheckedWindow = !popup->m_emptyWindow;
            request.openIn(popup);
            // The engine's window has taken the page's place: its requests are
            // watched from now on, its first one included.
            popup->setUrlRequestInterceptor(popup->m_requests);
            popup->checkCreator();
        }
        break;
    case NewWindowVerdict::Desktop:
        // A frame of another origin that has just had a click may be the one
        // that asks: nothing of its goes past the till.
        if (untrustedFrameActivated()) {
            qCInfo(lcPage, "Refused to hand %ls to the desktop: a frame without the till's powers may have asked",
                qUtf16Printable(TrustedOrigins::originOf(url)));
            break;
        }
        handToDesktop(url);
        break;
    case NewWindowVerdict::Block:
        break;
    }
}

void WebPage::updateClipboardAccess()
{
    // The engine's clipboard switch is the page's, not a frame's: on, a
    // script writes the clipboard (navigator.clipboard.writeText on a
    // click, as in Chrome, but also document.execCommand('copy') with no
    // click at all) in every frame. So it is on only for a document of the
    // shop's own origins with no frame of another origin in it. Reading
    // stays behind the permission prompt where the engine has one.
    const bool allowed = m_documentHasPowers && !m_documents->hasUntrustedFrames();
    // Each change is sent to the renderers: only a change is made.
    if (settings()->testAttribute(QWebEngineSettings::JavascriptCanAccessClipboard) != allowed)
        settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, allowed);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // A navigation that the page's requests ended: the page stays.
    if (PageRequests::isRefusal(url))
        return false;
    // An empty window's first address (other than another empty document)
    // decides whether it has anything to show.
    const bool firstOfEmptyWindow = isMainFrame && m_emptyWindow && !isEmptyDocument(url);
    if (firstOfEmptyWindow)
        m_emptyWindow = false;
    // A document's history.back() or forward() moves the main frame too: a
    // frame's would move the till's page with no click. Staff's own, or one
    // on a click or key of the till's own (the page's own Back button).
    if (isMainFrame && type == NavigationTypeBackForward
        && std::exchange(m_historyByStaff, QDeadlineTimer(0)).hasExpired()
        && !(userIsActive() && !untrustedFrameActivated())) {
        refusalLog().note(QtInfoMsg, lcPage, QStringLiteral("history"),
            QStringLiteral("Refused a move back or forward that staff did not ask for"),
            QStringLiteral("refused moves back or forward"));
        return false;
    }
    // Chromium reports a script's navigation as a link too; the user's own
    // click or key press tells them apart.
    const bool userFollowed = type == NavigationTypeLinkClicked && userIsActive();
    bool shown = false;
    const NavigationRequest request {
        .url = url, .mainFrame = isMainFrame, .userFollowed = userFollowed, .emptyWindow = m_emptyWindow};
    switch (decideNavigation(request, *m_trusted)) {
    case NavigationVerdict::Show:
        if (url.scheme() == u"https" || url.scheme() == u"http") {
            // A new document has no frames yet; a frame of an origin without
            // the till's powers is remembered: it may be the one that asks
            // to print or download.
            if (isMainFrame) {
                // Taken away before a document without powers can use it.
                m_documentHasPowers = m_documentHasPowers && m_trusted->hasPowers(url);
            } else {
                m_documents->noteFrameNavigation(url);
            }
            updateClipboardAccess();
        }
        shown = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        break;
    case NavigationVerdict::Desktop:
        if (untrustedFrameActivated()) {
            // A frame of another origin had the click: nothing of its goes
            // past the till. (A frame's own navigation does not say which
            // frame it is.)
            refusalLog().note(QtInfoMsg, lcPage, QStringLiteral("desktop ") + TrustedOrigins::originOf(url),
                QStringLiteral("Refused to hand %1 to the desktop: a frame without the till's powers may have asked")
                    .arg(TrustedOrigins::originOf(url)),
                QStringLiteral("refused hand-overs of %1 to the desktop").arg(TrustedOrigins::originOf(url)));
        } else if (isMainFrame && !firstOfEmptyWindow && isWebScheme(url)) {
            // The page's request names who asked: the page (the desktop
            // gets it there), or a frame in it (refused).
            m_boundElsewhere = url;
            m_boundAs = MainFrameRequest::Elsewhere::Desktop;
            shown = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        } else {
            handToDesktop(url);
        }
        break;
    case NavigationVerdict::Notice:
        // An empty window sent away goes; the notice shows in the window
        // that opened it.
        if (firstOfEmptyWindow && m_opener) {
            Q_EMIT m_opener->navigationRefused(url);
        } else if (isMainFrame && !firstOfEmptyWindow && isWebScheme(url) && type != NavigationTypeRedirect) {
            // The page's request names who asked: the page (a notice names
            // the address, with the desktop's browser a click away), or a
            // frame in it (refused without a word).
            m_boundElsewhere = url;
            m_boundAs = MainFrameRequest::Elsewhere::Notice;
            shown = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        } else if (isMainFrame && m_requestByFrame) {
            // A redirect of what a frame of another origin asked for (the
            // shop's own address that sends on elsewhere): the frame's.
            qCInfo(lcPage, "Refused a redirect to %ls of what a frame asked for",
                qUtf16Printable(TrustedOrigins::originOf(url)));
        } else {
            Q_EMIT navigationRefused(url);
        }
        break;
    case NavigationVerdict::Refuse:
        break;
    }
    if (firstOfEmptyWindow && !shown)
        Q_EMIT emptyWindowSentAway();
    if (isMainFrame && !shown)
        windowRequestChecked(false, {});
    // Until its request tells the method, a navigation sends no form.
    if (shown && isMainFrame) {
        if (m_claims)
            m_claims->claim(url);
        m_requestSentForm = false;
        // The next document, in this renderer, has the page's scripts.
        restoreScripts(this);
    }
    return shown;
}

void WebPage::handToDesktop(const QUrl &url)
{
    // One gesture, one address handed on, as Chromium consumes activation.
    m_lastUserInput.invalidate();
    openOnDesktop(url, this, [this, url] { Q_EMIT desktopHandOverFailed(url); });
}

void WebPage::askForCredentials(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost)
{
    // A sign-in dialog is a power of the shop's sites: a frame of another
    // one could ask staff for anything in the name of a realm of its own.
    // The till's proxy is the till's own.
    if (proxyHost.isEmpty() && !m_trusted->isTrusted(url)) {
        const QString origin = TrustedOrigins::originOf(url);
        refusalLog().note(QtInfoMsg, lcPage, QStringLiteral("sign-in ") + origin,
            QStringLiteral("Refused a sign-in dialog to %1").arg(origin),
            QStringLiteral("refused sign-in dialogs to %1").arg(origin));
        *authenticator = QAuthenticator();
        return;
    }
    m_dialogs->askForCredentials(url, authenticator, proxyHost);
}

} // namespace ostrivan
