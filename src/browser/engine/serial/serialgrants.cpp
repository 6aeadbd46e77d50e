#include "serialgrants.h"

#include "logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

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

SerialGrants::SerialGrants(QString file)
    : m_file(std::move(file))
{
    QFile stored(m_file);
    if (stored.open(QIODevice::ReadOnly))
        m_origins = QJsonDocument::fromJson(stored.readAll()).object().value(QStringLiteral("origins")).toObject();
}

bool SerialGrants::isGranted(const QString &origin, const QString &key) const
{
    return m_origins.value(origin).toObject().contains(key);
}

QStringList SerialGrants::granted(const QString &origin) const
{
    return m_origins.value(origin).toObject().keys();
}

void SerialGrants::grant(const QString &origin, const SerialPortEntry &port)
{
    QJsonObject ports = m_origins.value(origin).toObject();
    ports.insert(port.key, QJsonObject {{QStringLiteral("label"), port.label}});
    m_origins.insert(origin, ports);
    save();
}

void SerialGrants::revoke(const QString &origin, const QString &key)
{
    QJsonObject ports = m_origins.value(origin).toObject();
    ports.remove(key);
    if (ports.isEmpty())
        m_origins.remove(origin);
    else
        m_origins.insert(origin, ports);
    save();
}

void SerialGrants::save() const
{
    if (m_file.isEmpty())
        return;
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject {{QStringLiteral("origins"), m_origins}}).toJson()) < 0
        || !file.commit())
        qCWarning(lcSerial, "Could not keep the serial port grants in %s: %s", qUtf8Printable(m_file),
            qUtf8Printable(file.errorString()));
}

} // namespace ostrivan
