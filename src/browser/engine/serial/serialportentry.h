#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace ostrivan {

// A serial port the computer has now.
struct SerialPortEntry
{
    // Stays the same across restarts and replugging: the USB identity and
    // serial number where the device has one (deviceKey), otherwise the
    // port's path (pathKey).
    QString key;
    QString path;
    // What staff read in the chooser.
    QString label;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
};

// A USB device with a serial number is the same device on any port.
inline QString deviceKey(const QString &vendorId, const QString &productId, const QString &serialNumber)
{
    return QStringLiteral("usb:%1:%2:%3").arg(vendorId, productId, serialNumber);
}

inline QString pathKey(const QString &path)
{
    return QStringLiteral("path:") + path;
}

// Whether a key names the device itself: a port's path is the device only
// until another is plugged into it.
inline bool namesDevice(const QString &key)
{
    return key.startsWith(QLatin1String("usb:"));
}

} // namespace ostrivan
