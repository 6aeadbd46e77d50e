#include "clientcertificatepolicy.h"

#include "navigation/trustedorigins.h"

#include <QRegularExpression>

namespace ostrivan {

namespace {

constexpr int httpsPort = 443;

} // namespace

ClientCertificatePolicy::ClientCertificatePolicy(const TrustedOrigins *trusted, const QStringList &filter)
    : m_trusted(trusted)
{
    static const QRegularExpression condition(QStringLiteral("^(subject|issuer)\\.(CN|O|OU|L)=(.+)$"));
    for (const QString &entry : filter) {
        const QRegularExpressionMatch match = condition.match(entry);
        if (!match.hasMatch()) {
            m_filterUnreadable = true;
            continue;
        }
        const QString field = match.captured(2);
        m_filter.append({
            .issuer = match.captured(1) == u"issuer",
            .field = field == u"CN" ? QSslCertificate::CommonName
                : field == u"O"     ? QSslCertificate::Organization
                : field == u"OU"    ? QSslCertificate::OrganizationalUnitName
                                    : QSslCertificate::LocalityName,
            .value = match.captured(3),
        });
    }
}

QUrl ClientCertificatePolicy::originOf(const QUrl &host)
{
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(host.host());
    if (host.port() != httpsPort)
        origin.setPort(host.port());
    return origin;
}

QString ClientCertificatePolicy::nameOf(const QSslCertificate &certificate)
{
    const QStringList names = certificate.subjectInfo(QSslCertificate::CommonName);
    return names.isEmpty() ? certificate.subjectDisplayName() : names.constFirst();
}

bool ClientCertificatePolicy::matches(const QSslCertificate &certificate) const
{
    if (m_filterUnreadable || m_filter.isEmpty())
        return false;
    // Every condition, each an exact match of one of the field's values,
    // as Chrome's certificate filters compare them.
    return std::all_of(m_filter.cbegin(), m_filter.cend(), [&](const Condition &condition) {
        const QStringList values
            = condition.issuer ? certificate.issuerInfo(condition.field) : certificate.subjectInfo(condition.field);
        return values.contains(condition.value);
    });
}

ClientCertificatePolicy::Decision ClientCertificatePolicy::decide(
    const QUrl &host, const QList<QSslCertificate> &offered) const
{
    using Action = Decision::Action;
    const QUrl origin = originOf(host);
    // The certificate tells the site which till this is: only the shop's
    // own origins learn it.
    if (!m_trusted || !m_trusted->hasPowers(origin) || offered.isEmpty())
        return {Action::SendNone};

    const auto known = m_chosen.constFind(TrustedOrigins::originOf(origin));
    if (known != m_chosen.cend()) {
        if (known->isNull())
            return {Action::SendNone};
        const qsizetype index = offered.indexOf(*known);
        if (index >= 0)
            return {Action::Send, index};
        // The one chosen has left the store since: staff choose again.
    }

    QList<qsizetype> matching;
    for (qsizetype i = 0; i < offered.size(); ++i) {
        if (matches(offered.at(i)))
            matching.append(i);
    }
    if (matching.size() == 1)
        return {Action::Send, matching.constFirst()};
    return {Action::Ask, matching.isEmpty() ? 0 : matching.constFirst()};
}

void ClientCertificatePolicy::remember(const QUrl &host, const QSslCertificate &chosen)
{
    m_chosen.insert(TrustedOrigins::originOf(originOf(host)), chosen);
}

} // namespace ostrivan
