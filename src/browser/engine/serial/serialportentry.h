#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace ostrivan {

// A serial port the computer has now.
struct SerialPortEntry
{
    // Stays the same across restarts and replugging: the USB identity and
    // serial number where the device has one, otherwise the port's path.
    QString key;
    QString path;
    // What staff read in the chooser.
    QString label;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
};

} // namespace ostrivan
