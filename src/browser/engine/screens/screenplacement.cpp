#include "screenplacement.h"

#include <algorithm>
#include <limits>

namespace ostrivan {

namespace {

qint64 area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

qint64 distanceSquared(const QRect &from, const QPoint &point)
{
    const qint64 dx = point.x() < from.left() ? from.left() - point.x()
        : point.x() > from.right()            ? point.x() - from.right()
                                              : 0;
    const qint64 dy = point.y() < from.top() ? from.top() - point.y()
        : point.y() > from.bottom()          ? point.y() - from.bottom()
                                             : 0;
    return dx * dx + dy * dy;
}

} // namespace

QRect placeOnScreens(const QRect &asked, const QList<QRect> &areas)
{
    if (areas.isEmpty() || asked.isEmpty())
        return asked;
    const QRect *chosen = nullptr;
    qint64 mostShared = 0;
    for (const QRect &candidate : areas) {
        const qint64 shared = area(candidate.intersected(asked));
        if (shared > mostShared) {
            mostShared = shared;
            chosen = &candidate;
        }
    }
    if (!chosen) {
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (const QRect &candidate : areas) {
            const qint64 distance = distanceSquared(candidate, asked.center());
            if (distance < nearest) {
                nearest = distance;
                chosen = &candidate;
            }
        }
    }
    const QSize size = asked.size().boundedTo(chosen->size());
    const int x = std::clamp(asked.x(), chosen->left(), chosen->left() + chosen->width() - size.width());
    const int y = std::clamp(asked.y(), chosen->top(), chosen->top() + chosen->height() - size.height());
    return {QPoint(x, y), size};
}

bool isInternalScreen(const QString &name)
{
    // Linux names its connectors so; a laptop's panel is one of these.
    for (const char *internal : {"eDP", "LVDS", "DSI"}) {
        if (name.startsWith(QLatin1String(internal), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace ostrivan
