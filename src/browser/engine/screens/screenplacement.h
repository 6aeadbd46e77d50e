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

// Whether a screen, by its connector's name, is the computer's own (a
// laptop's panel), as pages learn from a screen's isInternal.
bool isInternalScreen(const QString &name);

} // namespace ostrivan
