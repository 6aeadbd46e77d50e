#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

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

// The serial ports each trusted origin has been given, kept in a file with
// the profile's data so that the till's printer is not chosen again after
// every restart.
class SerialGrants
{
public:
    explicit SerialGrants(QString file);

    bool isGranted(const QString &origin, const QString &key) const;
    QStringList granted(const QString &origin) const;
    void grant(const QString &origin, const SerialPortEntry &port);
    void revoke(const QString &origin, const QString &key);

private:
    void save() const;

    QString m_file;
    QJsonObject m_origins; // origin -> {key -> {label}}
};

// Which ports a page's filters let through: a list of {usbVendorId,
// usbProductId}; a port matches one filter when every number it names is
// the port's. No filters: every port.
bool matchesSerialFilters(const SerialPortEntry &port, const QVariantList &filters);

} // namespace ostrivan
