#include "clientcertificatepolicy.h"

#include "navigation/trustedorigins.h"

#include <QRegularExpression>

#include <algorithm>

namespace ostrivan {

namespace {

constexpr int httpsPort = 443;

bool isValidAt(const QSslCertificate &certificate, const QDateTime &now)
{
    return certificate.effectiveDate() <= now && now <= certificate.expiryDate();
}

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

QString ClientCertificatePolicy::describe(const QSslCertificate &certificate)
{
    return QStringLiteral("\"%1\" (serial %2, valid until %3)")
        .arg(nameOf(certificate), QString::fromLatin1(certificate.serialNumber()),
            certificate.expiryDate().toUTC().toString(Qt::ISODate));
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
    const QUrl &host, const QList<QSslCertificate> &offered, const QDateTime &now) const
{
    using Action = Decision::Action;
    const QUrl origin = originOf(host);
    // The certificate tells the site which till this is: only the shop's
    // own origins learn it.
    if (!m_trusted || !m_trusted->hasPowers(origin) || offered.isEmpty())
        return {Action::SendNone};

    if (namesCertificate()) {
        // Nobody need be at the till: never a question. Of an old
        // certificate and its renewal, the one that stays valid longest.
        Decision decision {Action::SendNone};
        for (qsizetype i = 0; i < offered.size(); ++i) {
            const QSslCertificate &candidate = offered.at(i);
            if (!matches(candidate))
                continue;
            if (!isValidAt(candidate, now)) {
                ++decision.outOfDate;
                continue;
            }
            if (decision.certificate < 0 || candidate.expiryDate() > offered.at(decision.certificate).expiryDate())
                decision.certificate = i;
        }
        if (decision.certificate >= 0)
            decision.action = Action::Send;
        else
            decision.unmet = true;
        return decision;
    }

    const auto known = m_chosen.constFind(TrustedOrigins::originOf(origin));
    if (known != m_chosen.cend()) {
        if (known->isNull())
            return {Action::SendNone};
        const qsizetype index = offered.indexOf(*known);
        if (index >= 0)
            return {Action::Send, index};
        // The one chosen has left the store since: staff choose again.
    }
    // The first that is valid now is highlighted: Return sends one that works.
    const auto valid = std::find_if(offered.cbegin(), offered.cend(),
        [&now](const QSslCertificate &certificate) { return isValidAt(certificate, now); });
    return {Action::Ask, valid == offered.cend() ? 0 : qsizetype(valid - offered.cbegin())};
}

void ClientCertificatePolicy::remember(const QUrl &host, const QSslCertificate &chosen)
{
    m_chosen.insert(TrustedOrigins::originOf(originOf(host)), chosen);
}

} // namespace ostrivan
