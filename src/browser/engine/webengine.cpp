#include "webengine.h"

#include "certificates/clientcertificates.h"
#include "certificates/unchosencertificatebar.h"
#include "devices/deviceaccess.h"
#include "downloads/downloadsbar.h"
#include "enginecompat.h"
#include "logging.h"
#include "notificationtoast.h"
#include "page/pageframe.h"
#include "page/pageleave.h"
#include "page/profilerequests.h"
#include "page/webpage.h"
#include "permissions/permissionbroker.h"
#include "popupwindow.h"
#include "print/directprinter.h"
#include "print/printrouter.h"
#include "print/printspooler.h"
#include "privatefiles.h"
#include "screens/screenaccess.h"
#include "serial/serialaccess.h"
#include "tillstate/tillstatereport.h"
#include "zoom/sitezoom.h"
#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
#include "webprinting/printingorigins.h"
#include "webprinting/webprintingaccess.h"
#endif

#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <qtwebenginecoreglobal.h>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// How long the program's end waits for the prints under way to reach the
// print server: as long as the page's last words and their requests get.
constexpr auto kPrintsWithin = 5s;

// The folder that holds the profile: the local application data folder.
// On Linux it is the same as the roaming one; on Windows a roaming folder
// may be redirected to a network share that two tills signed in as one
// account would then share, and the single-instance lock, which guards the
// profile, is local too.
QString profileFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

std::unique_ptr<QWebEngineProfile> makeProfile(const QString &name, const QString &acceptLanguage)
{
    keepNewFilesPrivate();
    // A named profile keeps cookies, storage and cache on disk; the default
    // one forgets them at exit.
    auto profile = std::make_unique<QWebEngineProfile>(name);
    profile->setPersistentStoragePath(profileFolder() + QStringLiteral("/QtWebEngine/") + name);
    keepPermissionsForTheRun(profile.get());
    // The user's languages, not the program's own English: a web till
    // picks its language and its formats from them.
    if (!acceptLanguage.isEmpty())
        profile->setHttpAcceptLanguage(acceptLanguage);
    return profile;
}

// Which engine this till runs, for whoever looks after it: Debian 12's
// carries security patches up to Chromium 108 and no later ones.
void reportEngine()
{
    qCInfo(lcEngine, "Qt WebEngine %s, based on Chromium %s, with security patches up to Chromium %s",
        qWebEngineVersion(), qWebEngineChromiumVersion(), qWebEngineChromiumSecurityPatchVersion());
}

} // namespace

WebEngine::WebEngine(const EngineSettings &settings)
    : m_trusted(settings.startUrl, settings.trustedOrigins)
    , m_profile(makeProfile(settings.profileName, settings.acceptLanguage))
    , m_permissions(std::make_unique<PermissionBroker>(
          &m_trusted, m_profile->persistentStoragePath() + QStringLiteral("/permissions.json")))
    , m_zoom(std::make_unique<SiteZoom>(&m_trusted, m_profile->persistentStoragePath() + QStringLiteral("/zoom.json")))
    , m_notifications(std::make_unique<NotificationToast>())
    , m_spooler(std::make_unique<PrintSpooler>())
    , m_directPrinter(settings.printDirect
              ? std::make_unique<DirectPrinter>(&m_trusted, settings.printer, m_spooler.get())
              : nullptr)
    , m_serial(std::make_unique<SerialAccess>(&m_trusted,
          m_profile->persistentStoragePath() + QStringLiteral("/serial-ports.json"), settings.testSerialPorts))
    , m_screens(std::make_unique<ScreenAccess>(&m_trusted, m_permissions.get()))
    , m_certificates(std::make_unique<ClientCertificates>(&m_trusted, settings.clientCertificateFilter))
    , m_devices(std::make_unique<DeviceAccess>(&m_trusted, settings.networkDevices))
    , m_profileRequests(std::make_unique<ProfileRequests>(&m_trusted, m_devices.get()))
    , m_page(std::make_unique<WebPage>(m_profile.get(), m_permissions.get(), &m_trusted, &m_profileRequests->claims(),
          [this](const WebPage::PopupRequest &request) { return openPopup(request); }))
    , m_container(std::make_unique<QWidget>())
    , m_leave(std::make_unique<PageLeave>(m_page.get()))
{
    reportEngine();
    tellEngineKeptAnswers(m_profile.get(), m_page.get(), m_permissions.get());
#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
    m_webPrinting = std::make_unique<WebPrintingAccess>(
        originsWithPrinting(settings.startUrl, settings.trustedOrigins, m_trusted), m_spooler.get());
    m_webPrinting->attach(m_page.get());
#endif
    m_serial->attach(m_page.get());
    m_screens->attach(m_page.get());
    m_certificates->attach(m_page.get());
    m_profile->setUrlRequestInterceptor(m_profileRequests.get());
    m_devices->attach(m_page.get());
    m_frame = new PageFrame(m_page.get(), printers(), m_container.get());
    m_frame->setKeepsFullScreen(settings.keepFullScreen);
    m_frame->setSiteZoom(m_zoom.get());
    m_frame->addNotice(new UnchosenCertificateBar(m_certificates.get(), m_page.get()));
    if (m_directPrinter)
        connect(m_directPrinter.get(), &DirectPrinter::failed, m_frame, &PageFrame::showPrintProblem);
    connect(m_spooler.get(), &PrintSpooler::failed, m_frame, &PageFrame::showPrintProblem);
    connect(m_spooler.get(), &PrintSpooler::handedOver, m_frame, &PageFrame::showPrintHandedOver);
    // For the service manager's status, where the program runs as a service.
    if (settings.stateChanged)
        new TillStateReport(m_page.get(), m_frame, m_spooler.get(), settings.stateChanged, this);
    connect(m_spooler.get(), &PrintSpooler::releasedHeld, m_frame, &PageFrame::showPrintReleased);
    m_downloads = new DownloadsBar(&m_trusted, m_container.get());
    auto *layout = new QVBoxLayout(m_container.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_frame, 1);
    layout->addWidget(m_downloads);
    // The program's own data and cache folders, which hold the profile. A
    // till's cache holds thousands of files: walked beside the start, not
    // in the way of the window.
    m_privateFiles = std::jthread(
        [folders = QStringList {profileFolder(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation)}] {
            makeFilesPrivate(folders);
        });
    connect(m_profile.get(), &QWebEngineProfile::downloadRequested, m_downloads, &DownloadsBar::start);
    connect(m_profile.get(), &QWebEngineProfile::downloadRequested, this, &WebEngine::closeEmptyPopup);
    // Without a presenter the engine denies every request to notify.
    m_profile->setNotificationPresenter(
        [toast = m_notifications.get()](
            std::unique_ptr<QWebEngineNotification> notification) { toast->present(std::move(notification)); });
}

WebEngine::~WebEngine()
{
    // A print under way goes to the print server first, while its page can
    // still make its PDF, within as long as the page's last words get.
    m_spooler->finish(QDeadlineTimer(kPrintsWithin));
    // As a browser closes its tabs: the pages' unload handlers run, the
    // popups' too, and what they send goes out, while the engine is all there.
    QList<PageLeave *> leaving {m_leave.get()};
    for (const QPointer<PopupWindow> &popup : std::as_const(m_popups)) {
        if (popup)
            leaving.append(popup->leave());
    }
    PageLeave::leaveAllNow(leaving);
    m_leave.reset();
    // Requests waiting for a certificate are answered while the engine is
    // all there.
    m_certificates.reset();
    // Pages must go before their profile, or the engine warns and may crash:
    // popups first, then the main view and its page.
    for (const QPointer<PopupWindow> &popup : std::as_const(m_popups))
        delete popup.data();
    m_directPrinter.reset();
    m_container.reset();
    m_page.reset();
#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
    m_webPrinting.reset();
#endif
    m_serial.reset();
    m_screens.reset();
    m_notifications.reset();
    m_permissions.reset();
    m_profile.reset();
    m_profileRequests.reset();
    m_devices.reset();
}

QWidget *WebEngine::widget()
{
    return m_container.get();
}

void WebEngine::load(const QUrl &url)
{
    m_page->load(url);
}

void WebEngine::goBack()
{
    m_page->goInHistoryByStaff(QWebEnginePage::Back);
}

void WebEngine::goForward()
{
    m_page->goInHistoryByStaff(QWebEnginePage::Forward);
}

void WebEngine::askToLeave(std::function<void(bool leave)> answered)
{
    // The popups first, one after another, then the main page: a window
    // whose page says stay keeps the till open, and the main page has not
    // been left for nothing.
    m_popups.removeAll(nullptr);
    askPopupsToClose(QList<QPointer<PopupWindow>>(m_popups), std::move(answered));
}

void WebEngine::askPopupsToClose(QList<QPointer<PopupWindow>> popups, std::function<void(bool leave)> answered)
{
    while (!popups.isEmpty() && !popups.constFirst())
        popups.removeFirst();
    if (popups.isEmpty()) {
        m_leave->ask(std::move(answered));
        return;
    }
    const QPointer<PopupWindow> popup = popups.takeFirst();
    popup->askToClose([engine = QPointer<WebEngine>(this), popups, answered = std::move(answered)](bool closed) {
        if (!closed || !engine)
            answered(false);
        else
            engine->askPopupsToClose(popups, answered);
    });
}

void WebEngine::reload()
{
    m_page->reloadByStaff();
}

Printers WebEngine::printers() const
{
    return {.direct = m_directPrinter.get(), .spooler = m_spooler.get()};
}

void WebEngine::closeEmptyPopup(QWebEngineDownloadRequest *download)
{
    // A popup whose first navigation turned into a download has nothing to
    // show and would stay blank: it closes, as Chromium's do.
    for (const QPointer<PopupWindow> &popup : std::as_const(m_popups)) {
        if (!popup || popup->page() != download->page())
            continue;
        // Nothing in its history: no page was ever shown in it. One not
        // shown yet (whose opener is still being checked) goes unshown.
        if (popup->page()->history()->count() == 0) {
            if (popup->isVisible())
                QTimer::singleShot(0, popup.data(), &QWidget::close);
            else
                popup->deleteLater();
        }
    }
}

WebPage *WebEngine::openPopup(const WebPage::PopupRequest &request)
{
    auto page = std::make_unique<WebPage>(m_profile.get(), m_permissions.get(), &m_trusted,
        &m_profileRequests->claims(), [this](const WebPage::PopupRequest &next) { return openPopup(next); });
    WebPage *opened = page.get();
    if (request.blank)
        opened->openedEmptyBy(request.opener);
#if defined(OSTRIVAN_PRINTS_THROUGH_CUPS)
    m_webPrinting->attach(opened);
#endif
    m_serial->attach(opened);
    m_screens->attach(opened);
    m_certificates->attach(opened);
    m_devices->attach(opened);
    // On the screen of the window that opens it.
    const QWebEngineView *openerView = QWebEngineView::forPage(request.opener);
    auto *popup = new PopupWindow(std::move(page), request.geometry, m_screens->placementFor(request.opener),
        request.blank ? TrustedOrigins::originOf(request.opener->url()) : QString(), printers(),
        openerView ? openerView->screen() : nullptr);
    popup->frame()->addNotice(new UnchosenCertificateBar(m_certificates.get(), opened));
    popup->frame()->setSiteZoom(m_zoom.get());
    m_popups.removeAll(nullptr);
    m_popups.append(popup);
    // Shown once the frame that opened it is known to be the shop's: a
    // moment, the first, empty document answering.
    connect(opened, &WebPage::creatorChecked, popup,
        [this, popup, opener = QPointer<QWebEngineView>(QWebEngineView::forPage(request.opener))](bool kept) {
            if (!kept) {
                popup->deleteLater();
                return;
            }
            QList<QWidget *> others;
            for (const QPointer<PopupWindow> &other : std::as_const(m_popups)) {
                if (other)
                    others.append(other);
            }
            popup->showOver(opener ? opener->window() : m_container->window(), others);
        });
    return opened;
}

} // namespace ostrivan
