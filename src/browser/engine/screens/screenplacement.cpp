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

QRect cascade(const QRect &wanted, const QList<QRect> &open, const QRect &area, int step)
{
    // Within a step counts as the same place: window managers move a
    // window by its frame, a few pixels either way.
    const auto taken = [&open, step](const QPoint &corner) {
        return std::any_of(open.cbegin(), open.cend(),
            [&corner, step](const QRect &other) { return (other.topLeft() - corner).manhattanLength() < step; });
    };
    if (step <= 0)
        return wanted;
    QRect placed = wanted;
    // Each step passes at most one open window, twice over with the turn
    // back to the corner: a screen full of windows has no free place, and
    // the window then goes where it wanted.
    for (qsizetype i = 0; i <= 2 * open.size(); ++i) {
        if (!taken(placed.topLeft()))
            return placed;
        placed.translate(step, step);
        if (!area.isEmpty() && (placed.right() > area.right() || placed.bottom() > area.bottom()))
            placed.moveTopLeft(area.topLeft());
    }
    return wanted;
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
