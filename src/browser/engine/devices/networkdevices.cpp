#include "networkdevices.h"

#include "navigation/trustedorigins.h"

#include <algorithm>

namespace ostrivan {

namespace {

constexpr qsizetype kSha256Size = 32;

} // namespace

NetworkDevices::NetworkDevices(const QStringList &entries)
{
    for (const QString &entry : entries) {
        const qsizetype split = entry.lastIndexOf(u'=');
        const QUrl origin(entry.left(split), QUrl::StrictMode);
        const QString fingerprint = entry.mid(split + 1);
        const QByteArray sha256 = QByteArray::fromHex(fingerprint.toLatin1());
        if (split < 0 || !origin.isValid() || origin.scheme() != u"https" || origin.host().isEmpty()
            || sha256.size() != kSha256Size || fingerprint.size() != kSha256Size * 3 - 1)
            continue;
        m_devices.append({.host = origin.host(), .port = origin.port(443), .sha256 = sha256});
    }
}

bool NetworkDevices::lists(const QUrl &url) const
{
    const bool secure = url.scheme() == u"https" || url.scheme() == u"wss";
    return secure && std::any_of(m_devices.cbegin(), m_devices.cend(), [&url](const Device &device) {
        return device.host == url.host() && device.port == url.port(443);
    });
}

bool NetworkDevices::listsHost(const QUrl &url) const
{
    const QString host = url.host();
    return !host.isEmpty() && std::any_of(m_devices.cbegin(), m_devices.cend(), [&host](const Device &device) {
        return device.host == host;
    });
}

NetworkDevices::Certificate NetworkDevices::check(const QUrl &url, const QByteArray &sha256) const
{
    if (!lists(url))
        return Certificate::NotListed;
    // The same model at the same address in every shop: any certificate
    // listed for the origin will do.
    const bool listed = std::any_of(m_devices.cbegin(), m_devices.cend(), [&](const Device &device) {
        return device.host == url.host() && device.port == url.port(443) && device.sha256 == sha256;
    });
    return listed ? Certificate::Accepted : Certificate::Refused;
}

bool NetworkDevices::mayReach(const QUrl &initiator, const QUrl &url, Request request, bool framesWithoutPowers,
    const TrustedOrigins &trusted) const
{
    if (!listsHost(url))
        return true;
    if (!lists(url))
        return false;
    switch (request) {
    case Request::Script:
        return trusted.hasPowers(initiator);
    case Request::WebSocket:
        return trusted.hasPowers(initiator) && !framesWithoutPowers;
    case Request::Other:
        break;
    }
    return false;
}

QString NetworkDevices::fingerprintText(const QByteArray &sha256)
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

} // namespace ostrivan
