#pragma once

#include "serialportentry.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace ostrivan {

// The serial ports each trusted origin has been given. A device that names
// itself (a USB serial number) is kept in a file with the profile's data, so
// that the till's printer is not chosen again after every restart; a port
// known only by its path is given for this run only, as Chrome does, since
// the next device plugged into it may be another.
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
    QJsonObject m_kept; // origin -> {key -> {label}}, as in the file
    QJsonObject m_forThisRun; // the same, for ports known by their path
};

// Which ports a page's filters let through: a list of {usbVendorId,
// usbProductId}; a port matches one filter when every number it names is
// the port's. No filters: every port.
bool matchesSerialFilters(const SerialPortEntry &port, const QVariantList &filters);

} // namespace ostrivan
