#pragma once

#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

class QAuthenticator;

namespace ostrivan {

class PermissionBroker;

// A page with the defaults a desktop browser control gives: new windows
// open as popups, other schemes go to the desktop, sign-in dialogs and
// permission prompts are shown.
class WebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    // Makes a popup window and returns its page.
    using PopupFactory = std::function<QWebEnginePage *()>;

    WebPage(QWebEngineProfile *profile, PermissionBroker *permissions, PopupFactory popups);
    ~WebPage() override;
    Q_DISABLE_COPY_MOVE(WebPage)

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void askForCredentials(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost);

    PopupFactory m_popups;
};

// The view, with the engine's standard context menu less the entries that
// would do nothing here.
class WebView final : public QWebEngineView
{
    Q_OBJECT

public:
    using QWebEngineView::QWebEngineView;
    Q_DISABLE_COPY_MOVE(WebView)
    ~WebView() override = default;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace ostrivan
