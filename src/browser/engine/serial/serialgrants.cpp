#include "serialgrants.h"

#include "keptorigins.h"
#include "logging.h"

namespace ostrivan {

bool matchesSerialFilters(const SerialPortEntry &port, const QVariantList &filters)
{
    if (filters.isEmpty())
        return true;
    for (const QVariant &filter : filters) {
        const QVariantMap numbers = filter.toMap();
        const QVariant vendor = numbers.value(QStringLiteral("usbVendorId"));
        const QVariant product = numbers.value(QStringLiteral("usbProductId"));
        if (vendor.isValid() && (!port.vendorId || *port.vendorId != vendor.toUInt()))
            continue;
        if (product.isValid() && (!port.productId || *port.productId != product.toUInt()))
            continue;
        return true;
    }
    return false;
}

namespace {

QJsonObject withPort(QJsonObject origins, const QString &origin, const SerialPortEntry &port)
{
    QJsonObject ports = origins.value(origin).toObject();
    ports.insert(port.key, QJsonObject {{QStringLiteral("label"), port.label}});
    origins.insert(origin, ports);
    return origins;
}

// Whether the port was there to take.
bool takePort(QJsonObject &origins, const QString &origin, const QString &key)
{
    QJsonObject ports = origins.value(origin).toObject();
    if (!ports.contains(key))
        return false;
    ports.remove(key);
    if (ports.isEmpty())
        origins.remove(origin);
    else
        origins.insert(origin, ports);
    return true;
}

} // namespace

SerialGrants::SerialGrants(QString file)
    : m_file(std::move(file))
{
    const QJsonObject origins = readKeptOrigins(m_file);
    // Ports kept by their path by an earlier version are not given again.
    for (auto origin = origins.begin(); origin != origins.end(); ++origin) {
        QJsonObject ports = origin.value().toObject();
        for (const QString &key : ports.keys()) {
            if (!namesDevice(key))
                ports.remove(key);
        }
        if (!ports.isEmpty())
            m_kept.insert(origin.key(), ports);
    }
}

bool SerialGrants::isGranted(const QString &origin, const QString &key) const
{
    return m_kept.value(origin).toObject().contains(key) || m_forThisRun.value(origin).toObject().contains(key);
}

QStringList SerialGrants::granted(const QString &origin) const
{
    QStringList keys = m_kept.value(origin).toObject().keys() + m_forThisRun.value(origin).toObject().keys();
    keys.sort();
    return keys;
}

void SerialGrants::grant(const QString &origin, const SerialPortEntry &port)
{
    if (!namesDevice(port.key)) {
        m_forThisRun = withPort(m_forThisRun, origin, port);
        return;
    }
    m_kept = withPort(m_kept, origin, port);
    save();
}

void SerialGrants::revoke(const QString &origin, const QString &key)
{
    takePort(m_forThisRun, origin, key);
    if (takePort(m_kept, origin, key))
        save();
}

void SerialGrants::save() const
{
    if (m_file.isEmpty())
        return;
    QString error;
    if (!writeKeptOrigins(m_file, m_kept, &error))
        qCWarning(
            lcSerial, "Could not keep the serial port grants in %s: %s", qUtf8Printable(m_file), qUtf8Printable(error));
}

} // namespace ostrivan
