#include "deviceaccess.h"

#include "logging.h"
#include "navigation/trustedorigins.h"
#include "page/shownaddress.h"
#include "page/webpage.h"
#include "refusallog.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

#include <algorithm>

namespace ostrivan {

namespace {

NetworkDevices::Request requestOf(QWebEngineUrlRequestInfo::ResourceType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
        return NetworkDevices::Request::Script;
    case QWebEngineUrlRequestInfo::ResourceTypeWebSocket:
        return NetworkDevices::Request::WebSocket;
    default:
        break;
    }
    return NetworkDevices::Request::Other;
}

} // namespace

DeviceAccess::DeviceAccess(const TrustedOrigins *trusted, const QStringList &devices, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_trusted(trusted)
    , m_devices(devices)
{
}

DeviceAccess::~DeviceAccess() = default;

void DeviceAccess::attach(WebPage *page)
{
    if (m_devices.isEmpty())
        return;
    connect(page, &QWebEnginePage::certificateError, this, &DeviceAccess::answer);
    m_pages.removeAll(nullptr);
    m_pages.append(page);
}

void DeviceAccess::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (m_devices.isEmpty() || !m_devices.listsHost(url))
        return;
    const QUrl initiator = info.initiator();
    const NetworkDevices::Request request = requestOf(info.resourceType());
    const bool framesWithoutPowers = request == NetworkDevices::Request::WebSocket
        && std::any_of(m_pages.cbegin(), m_pages.cend(), [&initiator](const QPointer<WebPage> &page) {
               return page && TrustedOrigins::originOf(shownAddress(page)) == TrustedOrigins::originOf(initiator)
                   && page->hasUntrustedFrames();
           });
    if (m_devices.mayReach(initiator, url, request, framesWithoutPowers, *m_trusted))
        return;
    // A frame that asks again and again (in a loop, a thousand times a
    // second) is told of once, then counted.
    const QString device = TrustedOrigins::originOf(url);
    const QString asking = TrustedOrigins::originOf(info.initiator());
    refusalLog().note(QtWarningMsg, lcDevices, QStringLiteral("device %1 %2").arg(device, asking),
        QStringLiteral("Refused a request for the device at %1 from %2").arg(device, asking),
        QStringLiteral("refused requests to %1 from %2").arg(device, asking));
    info.block(true);
}

void DeviceAccess::answer(QWebEngineCertificateError error)
{
    const QList<QSslCertificate> chain = error.certificateChain();
    if (chain.isEmpty() || !error.isOverridable())
        return;
    const QByteArray sha256 = chain.first().digest(QCryptographicHash::Sha256);
    const QString origin = TrustedOrigins::originOf(error.url());
    switch (m_devices.check(error.url(), sha256)) {
    case NetworkDevices::Certificate::NotListed:
        // Left alone: the engine refuses it.
        return;
    case NetworkDevices::Certificate::Accepted:
        qCInfo(lcDevices, "The device at %ls presented its listed certificate", qUtf16Printable(origin));
        error.acceptCertificate();
        return;
    case NetworkDevices::Certificate::Refused:
        // Whoever set the till up tells a replaced printer from another
        // machine at its address by this.
        qCWarning(lcDevices,
            "Refused the device at %ls: it presented the certificate with SHA-256 fingerprint %ls, "
            "not one listed",
            qUtf16Printable(origin), qUtf16Printable(NetworkDevices::fingerprintText(sha256)));
        return;
    }
}

} // namespace ostrivan
