#pragma once

#include <QIcon>
#include <QString>

namespace ostrivan {

// The icon NAME from the PNG files rendered at build time, one per size
// (:/icons/NAME/SIZE.png). Qt SVG is not needed to draw it.
QIcon pngIcon(const QString &name);

} // namespace ostrivan
