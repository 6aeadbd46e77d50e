#pragma once

#include "serialgrants.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <map>
#include <memory>

class QDialog;
class QSerialPort;
class QWebEnginePage;

namespace ostrivan {

class TrustedOrigins;

class SerialBridge;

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
    void attach(QWebEnginePage *page);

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

// What one page's script calls. Every call checks that the page shows a
// trusted origin; answers to calls that take time come back through
// answered(), with the page's call number.
class SerialBridge final : public QObject
{
    Q_OBJECT

public:
    SerialBridge(SerialAccess *access, QWebEnginePage *page);
    ~SerialBridge() override;
    Q_DISABLE_COPY_MOVE(SerialBridge)

    // A new document: the previous one's ports close and its port numbers end.
    Q_INVOKABLE void hello();
    Q_INVOKABLE void requestPort(int call, const QVariantList &filters);
    Q_INVOKABLE QVariantList getPorts();
    Q_INVOKABLE void open(int call, int port, const QVariantMap &options);
    Q_INVOKABLE void write(int call, int port, const QString &base64);
    Q_INVOKABLE void close(int port);
    Q_INVOKABLE void forget(int port);
    Q_INVOKABLE void setSignals(int call, int port, const QVariantMap &signalValues);
    Q_INVOKABLE void getSignals(int call, int port);

Q_SIGNALS:
    // error: empty, or a DOMException name (or "TypeError") and message.
    void answered(int call, const QVariant &value, const QString &error, const QString &message);
    void received(int port, const QString &base64);
    // An open port failed for good: its streams error and it closes.
    void lost(int port, const QString &message);
    void connected(const QVariantMap &port);
    void disconnected(int port);

private:
    struct OpenPort;

    std::optional<QString> trustedOrigin() const;
    QVariantMap describe(const SerialPortEntry &entry);
    int idFor(const QString &key);
    OpenPort *openPort(int port);
    // The port open for a call from a trusted page; otherwise the call fails.
    OpenPort *openForCall(int call, int port);
    void fail(int call, const QString &error, const QString &message);
    // answerWrites: false when the document that wrote has gone, so that
    // its call numbers never reach the next one.
    void closeAll(bool answerWrites);
    void closePort(int port, const QString &lostMessage = {}, bool answerWrites = true);
    void onPortsChanged(const QSet<QString> &added, const QSet<QString> &removed);

    SerialAccess *m_access;
    QWebEnginePage *m_page;
    QHash<QString, int> m_ids;
    QHash<int, QString> m_keys;
    int m_nextId = 1;
    std::map<int, std::unique_ptr<OpenPort>> m_open;
    QPointer<QDialog> m_chooser;
};

} // namespace ostrivan
