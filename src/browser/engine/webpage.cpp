#include "webpage.h"

#include "enginecompat.h"

#include <QAuthenticator>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace ostrivan {

namespace {

// Schemes that the desktop, not the page, handles when a link uses them.
bool isDesktopScheme(const QString &scheme)
{
    return scheme == u"mailto" || scheme == u"tel" || scheme == u"sms";
}

} // namespace

WebPage::WebPage(QWebEngineProfile *profile, PermissionBroker *permissions, PopupFactory popups)
    : QWebEnginePage(profile)
    , m_popups(std::move(popups))
{
    routePermissionRequests(this, permissions);
    connect(this, &QWebEnginePage::authenticationRequired, this,
        [this](const QUrl &url, QAuthenticator *authenticator) { askForCredentials(url, authenticator, {}); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this, &WebPage::askForCredentials);
    // Certificate errors are left alone: the engine then refuses the page.
}

WebPage::~WebPage() = default;

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    return m_popups ? m_popups() : nullptr;
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isDesktopScheme(url.scheme())) {
        if (type == NavigationTypeLinkClicked)
            QTimer::singleShot(0, [url] { QDesktopServices::openUrl(url); });
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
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
