#pragma once

namespace ostrivan {

// Whether the program is to show itself on a Wayland compositor that has no
// seat (no keyboard, pointer or touch screen yet). Asks the compositor
// before the toolkit connects; false wherever there is no such compositor
// to ask, or it does not answer at once.
bool waylandWithoutSeat();

// Whether the toolkit will show the program on a Wayland compositor rather
// than an X server (or Windows).
bool showsOnWayland();

} // namespace ostrivan
