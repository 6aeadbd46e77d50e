/*
 * Holds one zoom factor per origin in memory and mirrors the whole set to a JSON file. The
 * constructor loads that file once; lookups are then answered from the map, and choose() rewrites
 * the file each time it changes the map. Looking up and choosing both pass through keeps() first,
 * so an origin it refuses is shown at 1 and stores nothing.
 */
#include "sitezoom.h"

#include "keptorigins.h"
#include "logging.h"
#include "navigation/trustedorigins.h"

#include <QJsonObject>

#include <cmath>

namespace ostrivan {

namespace {

// The engine's range of zoom factors.
constexpr qreal kSmallest = 0.25;
constexpr qreal kLargest = 5.0;

bool isNormalSize(qreal factor)
{
    return std::abs(factor - 1.0) < 0.001;
}

} // namespace

SiteZoom::SiteZoom(const TrustedOrigins *trusted, QString file)
    : m_trusted(trusted)
    , m_file(std::move(file))
{
    load();
}

bool SiteZoom::keeps(const QUrl &url) const
{
    return m_trusted && url.scheme() == u"https" && m_trusted->isTrusted(url);
}

qreal SiteZoom::zoomFor(const QUrl &url) const
{
    if (!keeps(url))
        return 1.0;
    return m_zooms.value(TrustedOrigins::originOf(url), 1.0);
}

void SiteZoom::choose(const QUrl &url, qreal factor)
{
    if (!keeps(url) || factor < kSmallest || factor > kLargest)
        return;
    const QString origin = TrustedOrigins::originOf(url);
    // Normal size is stored as no entry at all: choosing 1.0005 removes the origin's zoom, and the
    // file is rewritten only if there was one.
    if (isNormalSize(factor)) {
        if (!m_zooms.remove(origin))
            return;
    } else if (m_zooms.value(origin) == factor) {
        // An origin without an entry reads as 0 here, which no factor in range equals, so a first
        // choice goes on to be stored.
        return;
    } else {
        m_zooms.insert(origin, factor);
    }
    save();
}

void SiteZoom::load()
{
    if (m_file.isEmpty())
        return;
    const QJsonObject origins = readKeptOrigins(m_file);
    for (auto origin = origins.constBegin(); origin != origins.constEnd(); ++origin) {
        // A value that is not a number becomes 0, falls below kSmallest and is skipped.
        const double factor = origin.value().toDouble(0);
        // Kept as written, so that a build that shows the origin again
        // finds its zoom; used only while the till shows it (see keeps()).
        if (factor >= kSmallest && factor <= kLargest && !isNormalSize(factor)
            && TrustedOrigins::originOf(QUrl(origin.key())) == origin.key())
            m_zooms.insert(origin.key(), factor);
    }
}

void SiteZoom::save() const
{
    if (m_file.isEmpty())
        return;
    QJsonObject origins;
    for (auto zoom = m_zooms.constBegin(); zoom != m_zooms.constEnd(); ++zoom)
        origins.insert(zoom.key(), zoom.value());
    QString error;
    if (!writeKeptOrigins(m_file, origins, &error))
        qCWarning(lcEngine, "Could not keep the sites' zoom in %s: %s", qUtf8Printable(m_file), qUtf8Printable(error));
}

} // namespace ostrivan
