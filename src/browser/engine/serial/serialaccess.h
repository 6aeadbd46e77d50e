#pragma once

#include "serialgrants.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace ostrivan {

class SerialBridge;
class TrustedOrigins;
class WebPage;

// Web Serial for the trusted origins' pages: the ports the computer has,
// the grants, and a bridge per page that its script reaches over a web
// channel. Pages of other origins get no serial access.
class SerialAccess final : public QObject
{
    Q_OBJECT

public:
    // grantsFile: where the grants are kept; extraPorts: device paths listed
    // beside the system's ports (a test build's pseudo-terminals).
    SerialAccess(
        const TrustedOrigins *trusted, const QString &grantsFile, QStringList extraPorts, QObject *parent = nullptr);
    ~SerialAccess() override;
    Q_DISABLE_COPY_MOVE(SerialAccess)

    // Gives the page navigator.serial, for its trusted documents.
    void attach(WebPage *page);

    const TrustedOrigins *trusted() const { return m_trusted; }
    SerialGrants &grants() { return m_grants; }
    QList<SerialPortEntry> ports() const;
    std::optional<SerialPortEntry> port(const QString &key) const;

    // A bridge in use asks for the ports to be watched for comings and goings.
    void watch(SerialBridge *bridge);

Q_SIGNALS:
    void portsChanged(const QSet<QString> &added, const QSet<QString> &removed);

private:
    void poll();
    QSet<QString> presentKeys() const;

    const TrustedOrigins *m_trusted;
    SerialGrants m_grants;
    QStringList m_extraPorts;
    QList<QPointer<SerialBridge>> m_watchers;
    QSet<QString> m_present;
    QTimer m_poll;
};

} // namespace ostrivan
