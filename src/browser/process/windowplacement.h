#pragma once

#include <QSize>

class QScreen;
class QWidget;

namespace ostrivan {

// Gives a new top-level window its first place on screen: the size it
// wants, centred in the screen's available area, when the window and the
// window manager's frame around it fit there; otherwise maximised, as a
// browser starts on a small screen, and sized to the available area for
// desktops that do not maximise.
void placeNewWindow(QWidget *window, const QSize &wanted, const QScreen *screen);

// Resizes a window that is already on screen towards the size it wants,
// kept, with its frame, within its screen's available area.
void resizeWithinScreen(QWidget *window, const QSize &wanted);

} // namespace ostrivan
