#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace ostrivan {

class TrustedOrigins;

// The shop's network devices (receipt printers, local agents) that the
// till's own pages reach over https and wss although no authority signed
// their certificates: each listed when the program is built by its origin
// and the SHA-256 fingerprint of the certificate it serves. An origin may be
// listed more than once, a fingerprint each time: one build for shops that
// have the same device at the same address.
class NetworkDevices
{
public:
    // What a request to a device is: only scripts' requests reach one.
    enum class Request { Script, WebSocket, Other };
    // What a certificate that failed the usual checks gets.
    enum class Certificate {
        NotListed, // no listed device there: refused as any other
        Accepted, // the listed device's own certificate
        Refused, // a listed device's address, another certificate
    };

    NetworkDevices() = default;
    // entries: "https://host[:port]=AA:BB:..." (checked when configuring;
    // one that cannot be read lists nothing).
    explicit NetworkDevices(const QStringList &entries);

    bool isEmpty() const { return m_devices.isEmpty(); }
    // Whether url (https, or wss at the same host and port) is a listed device's.
    bool lists(const QUrl &url) const;
    // Whether url is on a listed device's host, at any port and in any
    // scheme: the engine keeps a certificate it accepted for the host, not
    // for the port, so all of the host's ports are the device's to guard.
    bool listsHost(const QUrl &url) const;
    // What the certificate that url's server presented gets, by its SHA-256
    // digest: one listed for url's origin only.
    Certificate check(const QUrl &url, const QByteArray &sha256) const;
    // Whether a request for url that a document of initiator's origin makes
    // may go: to a listed device, only a script's (fetch, XMLHttpRequest,
    // WebSocket) from an origin with the till's powers. A device is not a
    // page of the till, and no other origin reaches it through the till.
    // The device's host at a port not listed (its own admin pages, say) is
    // reached by nobody.
    // The engine names the top document as the initiator of every
    // WebSocket, whichever frame opened it: one goes only while no page of
    // that origin holds a frame of an origin without the till's powers
    // (framesWithoutPowers).
    bool mayReach(const QUrl &initiator, const QUrl &url, Request request, bool framesWithoutPowers,
        const TrustedOrigins &trusted) const;

    // A digest as openssl prints fingerprints: "5F:2A:...:9C".
    static QString fingerprintText(const QByteArray &sha256);

private:
    struct Device
    {
        QString host;
        int port = 443;
        QByteArray sha256;
    };
    QList<Device> m_devices;
};

} // namespace ostrivan
