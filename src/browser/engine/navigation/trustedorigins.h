#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace ostrivan {

// The origins the till may show: the start address's own site (its https
// hosts of the same registrable domain, by the Public Suffix List) and the
// origins the business lists beside it. Fixed when the program is built.
class TrustedOrigins
{
public:
    TrustedOrigins() = default;
    // start: the start address; listed: further origins ("https://host[:port]").
    TrustedOrigins(const QUrl &start, const QStringList &listed);

    // Whether a page at url may be shown: an https address on a trusted
    // origin, or a blob: address made by one.
    bool isTrusted(const QUrl &url) const;

    // Whether a page at url may use what goes beyond showing itself (serial
    // ports, printing without a dialog, downloads, permission prompts): the
    // start address's origin and the listed origins only. The other hosts
    // of the site are shown, for sign-in flows across hosts, but hold none
    // of it: on a vendor's shared domain they may be other shops.
    bool hasPowers(const QUrl &url) const;

    // The start address: where the till goes when it has nowhere else.
    const QUrl &startAddress() const { return m_start; }
    // The origins that hold the till's powers (see hasPowers), as a
    // document's script reads its own (self.origin).
    QStringList poweredOrigins() const;

    // The address's origin as staff should read it: scheme, host and any
    // port that is not the scheme's own ("https://pay.example:8443").
    static QString originOf(const QUrl &url);

private:
    static QString siteOf(const QString &host);

    // Site (registrable domain) of the start address's host; empty when
    // the host is an IP address or has no registrable domain.
    QUrl m_start;
    QString m_site;
    QString m_startHost;
    QList<QUrl> m_listed;
};

} // namespace ostrivan
