#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

namespace ostrivan {

class TrustedOrigins;

// The zoom staff chose for each of the shop's sites, kept across restarts
// in a file of the profile, as a browser keeps it per site: Ctrl+plus on a
// small till screen stays after the morning's start. Kept and used only for
// the origins the till shows (https, trusted); a site shown at its normal
// size has none.
class SiteZoom
{
public:
    // file: where the zooms are kept; empty: for the run only. Zooms kept
    // there for origins that the till no longer shows are not used.
    SiteZoom(const TrustedOrigins *trusted, QString file);

    // The zoom to show url at: the one chosen for its origin, or 1.
    qreal zoomFor(const QUrl &url) const;
    // Staff chose factor for url's origin; kept at once.
    void choose(const QUrl &url, qreal factor);

private:
    bool keeps(const QUrl &url) const;
    void load();
    void save() const;

    const TrustedOrigins *m_trusted = nullptr;
    QString m_file;
    // Origin ("https://host[:port]") -> factor, as the file holds them.
    QHash<QString, qreal> m_zooms;
};

} // namespace ostrivan
