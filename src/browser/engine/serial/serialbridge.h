#pragma once

#include "serialportentry.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

namespace ostrivan {

class SerialAccess;
class SerialChooser;
class WebPage;

// What one page's script calls. Ports belong to the document that opened
// them: they close when the next document takes its place, and every call
// checks that the page shows that document's trusted origin, which still
// holds the port's grant. Whatever calls in, a port is chosen only on a
// click or key press that the program has seen. Answers to calls that take
// time come back through answered(), with the page's call number.
class SerialBridge final : public QObject
{
    Q_OBJECT

public:
    SerialBridge(SerialAccess *access, WebPage *page);
    ~SerialBridge() override;
    Q_DISABLE_COPY_MOVE(SerialBridge)

    // The document's script is ready: it hears of ports coming and going.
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

    // A new document (or none, the renderer gone): the previous one's
    // ports close, its choice is dropped and its port numbers end.
    void onDocumentCreated();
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
    // The ports that match the open chooser's filters.
    QList<SerialPortEntry> offeredPorts() const;

    SerialAccess *m_access;
    WebPage *m_page;
    QHash<QString, int> m_ids;
    QHash<int, QString> m_keys;
    int m_nextId = 1;
    std::map<int, std::unique_ptr<OpenPort>> m_open;
    QPointer<SerialChooser> m_chooser;
    // What the open chooser offers, and the page's filters it matches.
    QList<SerialPortEntry> m_offered;
    QVariantList m_chooserFilters;
};

} // namespace ostrivan
