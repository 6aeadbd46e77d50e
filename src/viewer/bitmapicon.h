#pragma once

#include <QIcon>
#include <QString>

namespace ostrivan {

// The icon NAME from the bitmaps rendered at build time, one per size
// (:/icons/NAME/SIZE.rgba): drawn with no image reader, so neither an image
// plugin nor Qt SVG is looked for before the window's first frame.
QIcon bitmapIcon(const QString &name);

} // namespace ostrivan
