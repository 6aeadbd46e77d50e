#pragma once

#include "../browserengine.h"
#include "navigation/trustedorigins.h"
#include "page/webpage.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <thread>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;

namespace ostrivan {

class ClientCertificates;
class DeviceAccess;
class DownloadsBar;
class DirectPrinter;
class PrintSpooler;
struct Printers;
class NotificationToast;
class PageFrame;
class PageLeave;
class PermissionBroker;
class PopupWindow;
class ProfileRequests;
class ScreenAccess;
class SerialAccess;
class SiteZoom;
class WebPrintingAccess;

// The browser over Qt WebEngine: one persistent profile, the main page with
// its frame and downloads bar, and the popups the page opens.
class WebEngine final : public QObject, public BrowserEngine
{
    Q_OBJECT

public:
    explicit WebEngine(const EngineSettings &settings);
    ~WebEngine() override;
    Q_DISABLE_COPY_MOVE(WebEngine)

    QWidget *widget() override;
    void load(const QUrl &url) override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void askToLeave(std::function<void(bool leave)> answered) override;

private:
    void askPopupsToClose(QList<QPointer<PopupWindow>> popups, std::function<void(bool leave)> answered);
    WebPage *openPopup(const WebPage::PopupRequest &request);
    void closeEmptyPopup(QWebEngineDownloadRequest *download);
    Printers printers() const;

    TrustedOrigins m_trusted;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<PermissionBroker> m_permissions;
    // Outlives the frames, which keep each site's zoom in it.
    std::unique_ptr<SiteZoom> m_zoom;
    std::unique_ptr<NotificationToast> m_notifications;
    // Outlives every page's printers, which hand their prints to it.
    std::unique_ptr<PrintSpooler> m_spooler;
    // Only in a build that prints without a dialog.
    std::unique_ptr<DirectPrinter> m_directPrinter;
    std::unique_ptr<SerialAccess> m_serial;
#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
    // window.printing, where the system prints through CUPS; its jobs count
    // as the spooler's at the program's end.
    std::unique_ptr<WebPrintingAccess> m_webPrinting;
#endif
    std::unique_ptr<ScreenAccess> m_screens;
    std::unique_ptr<ClientCertificates> m_certificates;
    // Outlives the profile, which asks it about every request.
    std::unique_ptr<DeviceAccess> m_devices;
    // The profile's interceptor, before any page's; then the devices'.
    std::unique_ptr<ProfileRequests> m_profileRequests;
    std::unique_ptr<WebPage> m_page;
    std::unique_ptr<QWidget> m_container;
    std::unique_ptr<PageLeave> m_leave;
    PageFrame *m_frame = nullptr;
    DownloadsBar *m_downloads = nullptr;
    QList<QPointer<PopupWindow>> m_popups;
    // Last, so that it is joined first.
    std::jthread m_privateFiles;
};

} // namespace ostrivan
