#pragma once

#include <QObject>

namespace ostrivan {

// Gives the keyboard back to the window that a dialog or a popup window was
// over when it goes, as a window manager does. An X session with none (a
// kiosk's) otherwise leaves no window with the keyboard once the serial
// port chooser, say, has closed: the page has lost its focus, and a
// scanner's digits go nowhere. Wayland compositors and Windows do this
// themselves.
class KeyboardReturn final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace ostrivan
