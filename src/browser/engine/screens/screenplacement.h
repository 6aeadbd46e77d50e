#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace ostrivan {

// Where a window goes that a page with the right to place windows on any
// screen opens at a position: asked is the window, frame included, in the
// desktop's coordinates; areas are the screens' available areas. The screen
// asked for is the one that holds most of the window, or the nearest one;
// the window keeps its place there, moved and shrunk only as far as it must
// to lie within that screen's area, as Chrome places it.
QRect placeOnScreens(const QRect &asked, const QList<QRect> &areas);

// Where a new window goes that would otherwise lie exactly over one already
// open (popups of one size, each centred on the screen): wanted is where it
// would go, open the other windows, area the screen's available area. It
// steps down and to the right by step until no open window starts at its
// corner, as a desktop cascades its windows, and back to the area's corner
// once the next step would cross its edge.
QRect cascade(const QRect &wanted, const QList<QRect> &open, const QRect &area, int step);

// Whether a screen, by its connector's name, is the computer's own (a
// laptop's panel), as pages learn from a screen's isInternal.
bool isInternalScreen(const QString &name);

} // namespace ostrivan
