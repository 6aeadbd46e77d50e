/*
 * Builds the list by checking each candidate address's powers, then reducing it to scheme, host
 * and port without repeats.
 */
#include "printingorigins.h"

#include "navigation/trustedorigins.h"

namespace ostrivan {

QStringList originsWithPrinting(const QUrl &start, const QStringList &listed, const TrustedOrigins &trusted)
{
    QList<QUrl> candidates {start};
    for (const QString &origin : listed)
        candidates.append(QUrl(origin));
    QStringList origins;
    for (const QUrl &url : std::as_const(candidates)) {
        if (!url.isValid() || !trusted.hasPowers(url))
            continue;
        QString origin = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
        // 443 stands for an unwritten port, so :443 is left out and :8443 is kept.
        if (const int port = url.port(443); port != 443)
            origin += u':' + QString::number(port);
        if (!origins.contains(origin))
            origins.append(origin);
    }
    return origins;
}

} // namespace ostrivan
