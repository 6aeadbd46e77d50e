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
//
// A chooser that staff cancel answers nothing: the engine would keep "no
// certificate" for the site for the rest of the run, and nothing could
// make it ask again. The requests wait instead, the page says so, and
// staff's reload asks again, until they choose one or go on without.
class ClientCertificates final : public QObject
{
    Q_OBJECT

public:
    ClientCertificates(const TrustedOrigins *trusted, const QStringList &filter, QObject *parent = nullptr);
    ~ClientCertificates() override;
    Q_DISABLE_COPY_MOVE(ClientCertificates)

    // Answers page's requests; a WebPage's staff reload asks again for a
    // certificate it waits for.
    void attach(QWebEnginePage *page);
    // Shows the chooser again for a site whose certificate page waits for;
    // false if it waits for none.
    bool askAgain(QWebEnginePage *page);
    // Answers what page waits for with no certificate, for the rest of the run.
    void goOnWithout(QWebEnginePage *page);

Q_SIGNALS:
    // Staff cancelled the chooser for origin: page's requests to it wait.
    void notChosen(QWebEnginePage *page, const QString &origin);
    // What waited for origin's certificate has its answer.
    void settled(const QString &origin);

private:
    struct Waiting
    {
        std::vector<QWebEngineClientCertificateSelection> selections;
        QList<QPointer<QWebEnginePage>> pages;
        QUrl host;
        QList<QSslCertificate> offered;
        qsizetype highlighted = -1;
        QPointer<ClientCertificateChooser> chooser;
        bool cancelled = false;
    };

    void select(QWebEnginePage *page, QWebEngineClientCertificateSelection selection);
    void openChooser(const QString &origin, QWebEnginePage *page);
    // Answers every request waiting for origin's choice (a null certificate: none).
    void settle(const QString &origin, const QSslCertificate &chosen);
    void cancelled(const QString &origin);
    QStringList cancelledFor(const QWebEnginePage *page) const;

    ClientCertificatePolicy m_policy;
    QHash<QString, Waiting> m_waiting;
};

} // namespace ostrivan
