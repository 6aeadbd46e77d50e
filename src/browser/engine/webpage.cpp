#include "webpage.h"

#include "enginecompat.h"
#include "garbagecollection.h"
#include "trustedorigins.h"

#include <QAuthenticator>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineNewWindowRequest>

#include <chrono>

namespace ostrivan {

// The page's console: off unless Qt's logging rules ask for it
// (QT_LOGGING_RULES="ostrivan.page.console=true"); the debug log holds the
// program's own lines.
Q_LOGGING_CATEGORY(lcPageConsole, "ostrivan.page.console", QtFatalMsg)

namespace {

using namespace std::chrono_literals;

// How long a click or key press counts as the user's go-ahead: Chromium's
// transient user activation lasts as long.
constexpr auto kUserActivationLasts = 5s;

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

namespace {

} // namespace

void openOnDesktop(const QUrl &url)
{
    QTimer::singleShot(0, [url] { QDesktopServices::openUrl(url); });
}

WebPage::WebPage(
    QWebEngineProfile *profile, PermissionBroker *permissions, const TrustedOrigins *trusted, PopupFactory popups)
    : QWebEnginePage(profile)
    , m_trusted(trusted)
    , m_popups(std::move(popups))
{
    // A gesture belongs to the document it was made in: it ends when the
    // next one has loaded (a navigation is decided on before that).
    // An empty window's own empty document keeps the gesture that opened it.
    connect(this, &QWebEnginePage::loadFinished, this, [this] {
        if (!isEmptyDocument(url()))
            m_lastUserInput.invalidate();
    });
    routePermissionRequests(this, permissions);
    collectAfterNavigations(this);
    connect(this, &QWebEnginePage::newWindowRequested, this, &WebPage::onNewWindowRequested);
    connect(this, &QWebEnginePage::authenticationRequired, this,
        [this](const QUrl &url, QAuthenticator *authenticator) { askForCredentials(url, authenticator, {}); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this, &WebPage::askForCredentials);
    // Certificate errors are left alone: the engine then refuses the page.
}

WebPage::~WebPage() = default;

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    // Every new window is decided on, and opened, in onNewWindowRequested;
    // one it left alone is not opened.
    return nullptr;
}

void WebPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceId)
{
    switch (level) {
    case InfoMessageLevel:
        qCInfo(lcPageConsole, "%ls:%d: %ls", qUtf16Printable(sourceId), lineNumber, qUtf16Printable(message));
        break;
    case WarningMessageLevel:
        qCWarning(lcPageConsole, "%ls:%d: %ls", qUtf16Printable(sourceId), lineNumber, qUtf16Printable(message));
        break;
    case ErrorMessageLevel:
        qCCritical(lcPageConsole, "%ls:%d: %ls", qUtf16Printable(sourceId), lineNumber, qUtf16Printable(message));
        break;
    }
}

void WebPage::noteUserActivation()
{
    m_lastUserInput.start();
}

bool WebPage::userIsActive() const
{
    return m_lastUserInput.isValid() && std::chrono::milliseconds(m_lastUserInput.elapsed()) < kUserActivationLasts;
}

void WebPage::openedEmptyBy(WebPage *opener)
{
    m_emptyWindow = true;
    m_opener = opener;
    // The window comes from the user's click in the opener: the page's
    // first navigation of it is the user's, as Chromium's popups inherit
    // their opener's activation.
    m_lastUserInput = opener->m_lastUserInput;
}

void WebPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    const QUrl url = request.requestedUrl();
    // As a browser's popup blocker: only the user opens windows.
    if (!request.isUserInitiated())
        return;
    const QString scheme = url.scheme();
    // An empty window that the page fills or sends somewhere itself: where
    // it goes is checked as it navigates.
    const bool empty = isEmptyDocument(url);
    if (empty || m_trusted->isTrusted(url)) {
        if (WebPage *popup
            = m_popups ? m_popups({.geometry = request.requestedGeometry(), .opener = this, .blank = empty}) : nullptr)
            request.openIn(popup);
    } else if (isWebScheme(scheme) || isDesktopScheme(scheme)) {
        openOnDesktop(url);
    }
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // An empty window's first address (other than another empty document)
    // decides whether it has anything to show.
    const bool firstOfEmptyWindow = isMainFrame && m_emptyWindow && !isEmptyDocument(url);
    if (firstOfEmptyWindow)
        m_emptyWindow = false;
    const bool accepted = decideNavigation(url, type, isMainFrame, firstOfEmptyWindow);
    if (firstOfEmptyWindow && !accepted)
        Q_EMIT emptyWindowSentAway();
    return accepted;
}

bool WebPage::decideNavigation(const QUrl &url, NavigationType type, bool isMainFrame, bool firstOfEmptyWindow)
{
    // Schemes the engine does not know reach this point only after a user's
    // gesture, and the engine hands whatever is accepted here to the
    // desktop itself: nothing but the web's own schemes is ever accepted.
    const QString scheme = url.scheme();
    // Chromium reports a script's navigation as a link too; the user's own
    // click or key press tells them apart.
    const bool userFollowed = type == NavigationTypeLinkClicked && userIsActive();
    if (isDesktopScheme(scheme)) {
        if (userFollowed)
            handToDesktop(url);
        return false;
    }
    if (isEngineScheme(scheme)) {
        // A blob of an untrusted origin may fill a frame, never the page.
        if (isMainFrame && scheme == u"blob" && !m_trusted->isTrusted(url))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    if (!isWebScheme(scheme))
        return false;
    if (!isMainFrame) {
        // Frames may show https content from anywhere (payment fields, maps);
        // they cannot move the page itself, which is a main-frame request.
        if (scheme != u"https")
            return false;
        m_untrustedFrames = m_untrustedFrames || !m_trusted->isTrusted(url);
        return true;
    }
    if (m_trusted->isTrusted(url)) {
        m_untrustedFrames = false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    if (userFollowed)
        handToDesktop(url);
    else if (firstOfEmptyWindow && m_opener)
        // The empty window goes; the notice shows in the window that opened it.
        Q_EMIT m_opener->navigationRefused(url);
    else
        Q_EMIT navigationRefused(url);
    return false;
}

void WebPage::handToDesktop(const QUrl &url)
{
    // One gesture, one address handed on, as Chromium consumes activation.
    m_lastUserInput.invalidate();
    openOnDesktop(url);
}

void WebPage::askForCredentials(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost)
{
    // The engine wants the answer before this handler returns, so this one
    // dialog has to be modal.
    QWidget *view = QWebEngineView::forPage(this);
    QDialog dialog(view ? view->window() : nullptr);
    dialog.setWindowTitle(proxyHost.isEmpty() ? tr("Sign in") : tr("Proxy sign-in"));
    auto *layout = new QFormLayout(&dialog);
    const QString realm = authenticator->realm().toHtmlEscaped();
    const QString where = (proxyHost.isEmpty() ? url.host() : proxyHost).toHtmlEscaped();
    auto *prompt = new QLabel(realm.isEmpty() ? tr("%1 asks for a user name and password.").arg(where)
                                              : tr("%1 asks for a user name and password for “%2”.").arg(where, realm),
        &dialog);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    layout->addRow(prompt);
    auto *user = new QLineEdit(&dialog);
    user->setObjectName(QStringLiteral("user"));
    auto *password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(tr("User name:"), user);
    layout->addRow(tr("Password:"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Sign in"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);

    QPointer<WebPage> alive(this);
    if (dialog.exec() == QDialog::Accepted && alive) {
        authenticator->setUser(user->text());
        authenticator->setPassword(password->text());
    } else if (alive) {
        // A null authenticator cancels the request.
        *authenticator = QAuthenticator();
    }
}

void WebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // Entries for tools a till has no use for, and that would open nothing.
    for (const QWebEnginePage::WebAction unsupported :
        {QWebEnginePage::InspectElement, QWebEnginePage::ViewSource, QWebEnginePage::SavePage}) {
        if (QAction *action = page()->action(unsupported))
            menu->removeAction(action);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace ostrivan
