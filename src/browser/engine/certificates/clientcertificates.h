#pragma once

#include "clientcertificatepolicy.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWebEngineClientCertificateSelection>

#include <vector>

class QWebEnginePage;

namespace ostrivan {

class ClientCertificateChooser;

// Answers the sites that ask the till for a client certificate, as the
// policy decides: at once, or after staff have chosen. One chooser per
// origin: the engine's other connections to it wait for that choice.
class ClientCertificates final : public QObject
{
    Q_OBJECT

public:
    ClientCertificates(const TrustedOrigins *trusted, const QStringList &filter, QObject *parent = nullptr);
    ~ClientCertificates() override;
    Q_DISABLE_COPY_MOVE(ClientCertificates)

    void attach(QWebEnginePage *page);

private:
    void select(QWebEnginePage *page, QWebEngineClientCertificateSelection selection);
    // Answers every request waiting for origin's choice (a null certificate: none).
    void settle(const QString &origin, const QSslCertificate &chosen);

    ClientCertificatePolicy m_policy;
    QHash<QString, std::vector<QWebEngineClientCertificateSelection>> m_waiting;
    QList<QPointer<ClientCertificateChooser>> m_choosers;
};

} // namespace ostrivan
