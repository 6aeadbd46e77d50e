#include "serialaccess.h"

#include "logging.h"
#include "page/pagechannel.h"
#include "page/webpage.h"
#include "serialbridge.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

// How often the ports are looked at for devices plugged in or pulled out,
// while a page uses serial ports.
constexpr auto kPollEvery = 1s;

QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

SerialPortEntry entryFor(const QSerialPortInfo &info)
{
    SerialPortEntry entry;
    entry.path = info.systemLocation();
    QString label = info.description().isEmpty() ? info.portName()
                                                 : QStringLiteral("%1 (%2)").arg(info.description(), info.portName());
    if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
        entry.vendorId = info.vendorIdentifier();
        entry.productId = info.productIdentifier();
        label += QStringLiteral(" – USB %1:%2").arg(hex4(*entry.vendorId), hex4(*entry.productId));
        if (!info.manufacturer().isEmpty())
            label += QStringLiteral(", ") + info.manufacturer();
    }
    entry.label = label;
    entry.key = entry.vendorId && !info.serialNumber().isEmpty()
        ? deviceKey(hex4(*entry.vendorId), hex4(*entry.productId), info.serialNumber())
        : pathKey(entry.path);
    return entry;
}

} // namespace

SerialAccess::SerialAccess(
    const TrustedOrigins *trusted, const QString &grantsFile, QStringList extraPorts, QObject *parent)
    : QObject(parent)
    , m_trusted(trusted)
    , m_grants(grantsFile)
    , m_extraPorts(std::move(extraPorts))
{
    m_poll.setInterval(kPollEvery);
    connect(&m_poll, &QTimer::timeout, this, &SerialAccess::poll);
}

SerialAccess::~SerialAccess() = default;

void SerialAccess::attach(WebPage *page)
{
    PageChannel::add(
        page, QStringLiteral("serial"), new SerialBridge(this, page), QStringLiteral(":/ostrivan/serial/serial.js"));
}

QList<SerialPortEntry> SerialAccess::ports() const
{
    // A test build's ports come first, where the chooser highlights one.
    QList<SerialPortEntry> entries;
    for (const QString &path : m_extraPorts) {
        // A test's pseudo-terminal is there while its link leads somewhere.
        if (!QFileInfo::exists(path))
            continue;
        entries.append({.key = pathKey(path),
            .path = path,
            .label = QStringLiteral("%1 (test port)").arg(QFileInfo(path).fileName()),
            .vendorId = {},
            .productId = {}});
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        entries.append(entryFor(info));
    return entries;
}

std::optional<SerialPortEntry> SerialAccess::port(const QString &key) const
{
    for (const SerialPortEntry &entry : ports()) {
        if (entry.key == key)
            return entry;
    }
    return std::nullopt;
}

void SerialAccess::watch(SerialBridge *bridge)
{
    if (m_watchers.contains(bridge))
        return;
    m_watchers.removeAll(nullptr);
    m_watchers.append(bridge);
    if (!m_poll.isActive()) {
        m_present = presentKeys();
        m_poll.start();
    }
}

QSet<QString> SerialAccess::presentKeys() const
{
    QSet<QString> keys;
    for (const SerialPortEntry &entry : ports())
        keys.insert(entry.key);
    return keys;
}

void SerialAccess::poll()
{
    m_watchers.removeAll(nullptr);
    if (m_watchers.isEmpty()) {
        m_poll.stop();
        return;
    }
    const QSet<QString> now = presentKeys();
    const QSet<QString> added = now - m_present;
    const QSet<QString> removed = m_present - now;
    m_present = now;
    if (!added.isEmpty() || !removed.isEmpty())
        Q_EMIT portsChanged(added, removed);
}

} // namespace ostrivan
