#include "trustedorigins.h"

#include <QHostAddress>

#include <libpsl.h>

namespace ostrivan {

namespace {

// Hosts in the form the Public Suffix List uses: lower case, IDNs as ACE.
QString normalisedHost(const QUrl &url)
{
    return url.host(QUrl::FullyEncoded).toLower();
}

int defaultPort(const QString &scheme)
{
    return scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
}

int effectivePort(const QUrl &url)
{
    return url.port(defaultPort(url.scheme()));
}

} // namespace

TrustedOrigins::TrustedOrigins(const QUrl &start, const QStringList &listed)
    : m_start(start)
    , m_site(siteOf(normalisedHost(start)))
    , m_startHost(normalisedHost(start))
{
    for (const QString &origin : listed) {
        const QUrl url(origin);
        if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty())
            m_listed.append(url);
    }
}

QString TrustedOrigins::siteOf(const QString &host)
{
    // An IP address has no site beyond itself (the list would make
    // "0.1" of 127.0.0.1), and neither has a host that is a public suffix.
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return {};
    const QByteArray name = host.toUtf8();
    const char *site = psl_registrable_domain(psl_builtin(), name.constData());
    return site ? QString::fromUtf8(site) : QString();
}

bool TrustedOrigins::isTrusted(const QUrl &url) const
{
    if (url.scheme() == u"blob")
        return isTrusted(QUrl(url.path()));
    if (hasPowers(url))
        return true;
    if (url.scheme() != u"https" || !url.userInfo().isEmpty())
        return false;
    const QString host = normalisedHost(url);
    return !host.isEmpty() && !m_site.isEmpty() && siteOf(host) == m_site;
}

bool TrustedOrigins::hasPowers(const QUrl &url) const
{
    if (url.scheme() == u"blob")
        return hasPowers(QUrl(url.path()));
    if (url.scheme() != u"https" || !url.userInfo().isEmpty() || m_startHost.isEmpty())
        return false;
    const QString host = normalisedHost(url);
    if (host.isEmpty())
        return false;
    if (host == m_startHost && effectivePort(url) == 443)
        return true;
    for (const QUrl &listed : m_listed) {
        if (normalisedHost(listed) == host && effectivePort(listed) == effectivePort(url))
            return true;
    }
    return false;
}

QStringList TrustedOrigins::poweredOrigins() const
{
    QStringList origins;
    if (!m_startHost.isEmpty())
        origins.append(originOf(m_start));
    for (const QUrl &listed : m_listed)
        origins.append(originOf(listed));
    return origins;
}

QString TrustedOrigins::originOf(const QUrl &url)
{
    if (url.scheme() == u"blob")
        return originOf(QUrl(url.path()));
    if (url.host().isEmpty())
        return url.scheme() + u':';
    QUrl origin = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (origin.port() == defaultPort(origin.scheme()))
        origin.setPort(-1);
    return origin.toString();
}

} // namespace ostrivan
