#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

namespace ostrivan {

class TrustedOrigins;

// Which client certificate the till sends when a site asks for one: none to
// an origin without the till's powers; where the build names its
// certificate, the one of those offered that matches and stays valid
// longest (an old certificate and its renewal overlap for a while), or none;
// where it names none, staff choose, and their choice holds for the origin
// until the program exits.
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
        // SendNone: the build names the certificate and none offered will
        // do. Where it names one: how many of those offered met its
        // conditions but were expired or not yet valid.
        bool unmet = false;
        qsizetype outOfDate = 0;
    };

    // filter: conditions that a certificate to send without asking meets,
    // each "subject.CN=value", or issuer instead of subject, and O, OU or L
    // instead of CN; empty: staff choose.
    ClientCertificatePolicy(const TrustedOrigins *trusted, const QStringList &filter);

    // host: the host and port that asks (the engine names no scheme);
    // offered: the certificates of the user's store that it accepts; now:
    // the time their validity is judged at.
    Decision decide(const QUrl &host, const QList<QSslCertificate> &offered,
        const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    // Whether the build names the certificate to send.
    bool namesCertificate() const { return m_filterUnreadable || !m_filter.isEmpty(); }
    // chosen: the certificate sent to host; a null one: none.
    void remember(const QUrl &host, const QSslCertificate &chosen);

    // The origin that asks, as staff read it ("https://shop.example").
    static QUrl originOf(const QUrl &host);
    // What the user's store calls the certificate: its subject's common
    // name, or its whole subject when it has none.
    static QString nameOf(const QSslCertificate &certificate);
    // The certificate as a log line names it: its name, serial number and
    // the end of its validity, which tell a renewal from the one it renews.
    static QString describe(const QSslCertificate &certificate);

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
