#pragma once

#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

namespace ostrivan {

class TrustedOrigins;

// Which client certificate the till sends when a site asks for one: none to
// an origin without the till's powers; the one the build names, when exactly
// one of those offered matches; otherwise staff choose. A choice holds for
// its host until the program exits.
class ClientCertificatePolicy
{
public:
    struct Decision
    {
        enum class Action {
            SendNone,
            Send,
            Ask,
        };
        Action action = Action::SendNone;
        // Send: the certificate to send; Ask: the one highlighted.
        qsizetype certificate = -1;
    };

    // filter: conditions that a certificate to send without asking meets,
    // each "subject.CN=value", or issuer instead of subject, and O, OU or L
    // instead of CN; empty: staff always choose.
    ClientCertificatePolicy(const TrustedOrigins *trusted, const QStringList &filter);

    // host: the host and port that asks (the engine names no scheme);
    // offered: the certificates of the user's store that it accepts.
    Decision decide(const QUrl &host, const QList<QSslCertificate> &offered) const;
    // chosen: the certificate sent to host; a null one: none.
    void remember(const QUrl &host, const QSslCertificate &chosen);

    // The origin that asks, as staff read it ("https://shop.example").
    static QUrl originOf(const QUrl &host);
    // What the user's store calls the certificate: its subject's common
    // name, or its whole subject when it has none.
    static QString nameOf(const QSslCertificate &certificate);

private:
    struct Condition
    {
        bool issuer = false;
        QSslCertificate::SubjectInfo field = QSslCertificate::CommonName;
        QString value;
    };
    bool matches(const QSslCertificate &certificate) const;

    const TrustedOrigins *m_trusted = nullptr;
    QList<Condition> m_filter;
    // A condition that could not be read: nothing is sent without asking.
    bool m_filterUnreadable = false;
    // By origin: the certificate chosen, or a null one for none.
    QHash<QString, QSslCertificate> m_chosen;
};

} // namespace ostrivan
