#include "serialbridge.h"

#include "logging.h"
#include "navigation/trustedorigins.h"
#include "page/webpage.h"
#include "serialaccess.h"
#include "serialchooser.h"

#include <QSerialPort>
#include <QWebEngineView>

#include <deque>

namespace ostrivan {

namespace {

const QString kNotFound = QStringLiteral("NotFoundError");
const QString kInvalidState = QStringLiteral("InvalidStateError");
const QString kNetwork = QStringLiteral("NetworkError");
const QString kSecurity = QStringLiteral("SecurityError");

// The page's settings, checked by its script: anything else is the default.
QSerialPort::DataBits dataBitsFrom(int bits)
{
    return bits == 7 ? QSerialPort::Data7 : QSerialPort::Data8;
}

QSerialPort::StopBits stopBitsFrom(int bits)
{
    return bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

QSerialPort::Parity parityFrom(const QString &parity)
{
    if (parity == u"even")
        return QSerialPort::EvenParity;
    if (parity == u"odd")
        return QSerialPort::OddParity;
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl flowControlFrom(const QString &flow)
{
    return flow == u"hardware" ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl;
}

} // namespace

struct SerialBridge::OpenPort
{
    // The grant every call checks again.
    QString key;
    QSerialPort device;
    // Writes not yet taken by the system: call number and bytes left.
    std::deque<std::pair<int, qint64>> writes;
};

SerialBridge::SerialBridge(SerialAccess *access, WebPage *page)
    : QObject(page)
    , m_access(access)
    , m_page(page)
{
    connect(access, &SerialAccess::portsChanged, this, &SerialBridge::onPortsChanged);
    connect(page, &WebPage::documentCreated, this, &SerialBridge::onDocumentCreated);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { onDocumentCreated(); });
}

SerialBridge::~SerialBridge()
{
    closeAll(false);
}

std::optional<QString> SerialBridge::trustedOrigin() const
{
    return m_page->poweredDocumentOrigin();
}

void SerialBridge::onDocumentCreated()
{
    if (m_chooser) {
        m_chooser->disconnect(this);
        m_chooser->reject();
        m_offered.clear();
    }
    // The document that wrote has gone: its writes go unanswered.
    closeAll(false);
    m_ids.clear();
    m_keys.clear();
}

int SerialBridge::idFor(const QString &key)
{
    auto found = m_ids.constFind(key);
    if (found != m_ids.cend())
        return *found;
    const int id = m_nextId++;
    m_ids.insert(key, id);
    m_keys.insert(id, key);
    return id;
}

QVariantMap SerialBridge::describe(const SerialPortEntry &entry)
{
    QVariantMap port {{QStringLiteral("id"), idFor(entry.key)}};
    if (entry.vendorId) {
        port.insert(QStringLiteral("usbVendorId"), *entry.vendorId);
        port.insert(QStringLiteral("usbProductId"), *entry.productId);
    }
    return port;
}

SerialBridge::OpenPort *SerialBridge::openPort(int port)
{
    const auto found = m_open.find(port);
    return found == m_open.end() ? nullptr : found->second.get();
}

SerialBridge::OpenPort *SerialBridge::openForCall(int call, int port)
{
    const std::optional<QString> origin = trustedOrigin();
    OpenPort *open = origin ? openPort(port) : nullptr;
    if (open && !m_access->grants().isGranted(*origin, open->key))
        open = nullptr;
    if (!open) {
        qCDebug(lcSerial, "Refused a call for port %d: it is not open for this document", port);
        fail(call, kInvalidState, QStringLiteral("The port is closed."));
    }
    return open;
}

void SerialBridge::fail(int call, const QString &error, const QString &message)
{
    Q_EMIT answered(call, {}, error, message);
}

void SerialBridge::hello()
{
    // Ports come and go unwatched until the site has one or asks for one.
    const std::optional<QString> origin = trustedOrigin();
    if (origin && !m_access->grants().granted(*origin).isEmpty())
        m_access->watch(this);
}

void SerialBridge::requestPort(int call, const QVariantList &filters)
{
    qCDebug(lcSerial, "A page asks for a serial port");
    const std::optional<QString> origin = trustedOrigin();
    if (!origin) {
        fail(call, kSecurity, QStringLiteral("Serial ports are for the shop's own sites."));
        return;
    }
    // Whatever the page's script checked, or whoever called: a click or key
    // press the program has seen in this page, used up by the question.
    if (!m_page->consumeUserActivation()) {
        qCDebug(lcSerial, "Refused to offer a port: the user has not just clicked or typed in the page");
        fail(call, kSecurity, QStringLiteral("Must be handling a user gesture to show a permission request."));
        return;
    }
    QWebEngineView *view = QWebEngineView::forPage(m_page);
    if (m_chooser || !view) {
        fail(call, kInvalidState, QStringLiteral("A port is already being chosen."));
        return;
    }
    m_chooserFilters = filters;
    m_offered = offeredPorts();
    auto *chooser = new SerialChooser(*origin, m_offered, &m_access->grants(), view->window());
    m_chooser = chooser;
    // Ports come and go while staff choose.
    m_access->watch(this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &SerialChooser::revoked, this, [this](const QString &key) {
        auto id = m_ids.constFind(key);
        if (id != m_ids.cend())
            closePort(*id, QStringLiteral("Access to the port has been taken back."));
    });
    connect(chooser, &QDialog::finished, this, [this, call, chooser, origin = *origin](int result) {
        m_chooser = nullptr;
        const QList<SerialPortEntry> offered = std::exchange(m_offered, {});
        const QString key = result == QDialog::Accepted ? chooser->chosen() : QString();
        // The page may have moved on while staff chose.
        if (trustedOrigin() != origin) {
            fail(call, kSecurity, QStringLiteral("The page has changed."));
            return;
        }
        for (const SerialPortEntry &entry : offered) {
            if (!key.isEmpty() && entry.key == key) {
                m_access->grants().grant(origin, entry);
                m_access->watch(this);
                Q_EMIT answered(call, describe(entry), {}, {});
                return;
            }
        }
        fail(call, kNotFound, QStringLiteral("No port selected by the user."));
    });
    chooser->open();
}

QList<SerialPortEntry> SerialBridge::offeredPorts() const
{
    QList<SerialPortEntry> offered;
    for (const SerialPortEntry &entry : m_access->ports()) {
        if (matchesSerialFilters(entry, m_chooserFilters))
            offered.append(entry);
    }
    return offered;
}

QVariantList SerialBridge::getPorts()
{
    QVariantList found;
    const std::optional<QString> origin = trustedOrigin();
    if (!origin)
        return found;
    m_access->watch(this);
    for (const SerialPortEntry &entry : m_access->ports()) {
        if (m_access->grants().isGranted(*origin, entry.key))
            found.append(describe(entry));
    }
    return found;
}

void SerialBridge::open(int call, int port, const QVariantMap &options)
{
    const std::optional<QString> origin = trustedOrigin();
    const QString key = m_keys.value(port);
    if (!origin || key.isEmpty() || !m_access->grants().isGranted(*origin, key)) {
        fail(call, kSecurity, QStringLiteral("The site has no access to this port."));
        return;
    }
    if (m_open.contains(port)) {
        fail(call, kInvalidState, QStringLiteral("The port is already open."));
        return;
    }
    const std::optional<SerialPortEntry> entry = m_access->port(key);
    if (!entry) {
        fail(call, kNotFound, QStringLiteral("The device is not connected."));
        return;
    }
    auto opened = std::make_unique<OpenPort>();
    opened->key = key;
    QSerialPort &device = opened->device;
    device.setPortName(entry->path);
    if (!device.open(QIODevice::ReadWrite)) {
        qCWarning(lcSerial, "Could not open %s: %s", qUtf8Printable(entry->path), qUtf8Printable(device.errorString()));
        fail(call, kNetwork, QStringLiteral("Failed to open serial port."));
        return;
    }
    const bool set = device.setBaudRate(options.value(QStringLiteral("baudRate")).toInt())
        && device.setDataBits(dataBitsFrom(options.value(QStringLiteral("dataBits")).toInt()))
        && device.setStopBits(stopBitsFrom(options.value(QStringLiteral("stopBits")).toInt()))
        && device.setParity(parityFrom(options.value(QStringLiteral("parity")).toString()))
        && device.setFlowControl(flowControlFrom(options.value(QStringLiteral("flowControl")).toString()));
    if (!set) {
        qCWarning(
            lcSerial, "Could not set up %s: %s", qUtf8Printable(entry->path), qUtf8Printable(device.errorString()));
        fail(call, kNetwork, QStringLiteral("Failed to open serial port."));
        return;
    }
    connect(&device, &QSerialPort::readyRead, this, [this, port] {
        if (OpenPort *open = openPort(port))
            Q_EMIT received(port, QString::fromLatin1(open->device.readAll().toBase64()));
    });
    connect(&device, &QSerialPort::bytesWritten, this, [this, port](qint64 bytes) {
        OpenPort *open = openPort(port);
        while (open && bytes > 0 && !open->writes.empty()) {
            auto &[written, left] = open->writes.front();
            const qint64 taken = std::min(bytes, left);
            left -= taken;
            bytes -= taken;
            if (left == 0) {
                Q_EMIT answered(written, {}, {}, {});
                open->writes.pop_front();
            }
        }
    });
    // Any error of an open port (the device pulled out, its line gone) ends
    // it: the page's streams fail and it may open the port again.
    connect(&device, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
            return;
        if (OpenPort *open = openPort(port)) {
            qCWarning(lcSerial, "Serial port %s failed: %s", qUtf8Printable(open->device.portName()),
                qUtf8Printable(open->device.errorString()));
            // Out of the device's own signal before it is deleted.
            QTimer::singleShot(0, this, [this, port] { closePort(port, QStringLiteral("The device has been lost.")); });
        }
    });
    qCDebug(lcSerial, "Opened %s", qUtf8Printable(entry->path));
    m_open.emplace(port, std::move(opened));
    Q_EMIT answered(call, {}, {}, {});
}

void SerialBridge::write(int call, int port, const QString &base64)
{
    OpenPort *open = openForCall(call, port);
    if (!open)
        return;
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    if (bytes.isEmpty()) {
        Q_EMIT answered(call, {}, {}, {});
        return;
    }
    open->writes.emplace_back(call, bytes.size());
    if (open->device.write(bytes) != bytes.size())
        closePort(port, QStringLiteral("The device has been lost."));
}

void SerialBridge::close(int port)
{
    closePort(port);
}

void SerialBridge::forget(int port)
{
    closePort(port);
    const std::optional<QString> origin = trustedOrigin();
    const QString key = m_keys.value(port);
    if (origin && !key.isEmpty())
        m_access->grants().revoke(*origin, key);
}

void SerialBridge::setSignals(int call, int port, const QVariantMap &signalValues)
{
    OpenPort *open = openForCall(call, port);
    if (!open)
        return;
    bool ok = true;
    if (signalValues.contains(QStringLiteral("dataTerminalReady")))
        ok &= open->device.setDataTerminalReady(signalValues.value(QStringLiteral("dataTerminalReady")).toBool());
    if (signalValues.contains(QStringLiteral("requestToSend")))
        ok &= open->device.setRequestToSend(signalValues.value(QStringLiteral("requestToSend")).toBool());
    if (signalValues.contains(QStringLiteral("break")))
        ok &= open->device.setBreakEnabled(signalValues.value(QStringLiteral("break")).toBool());
    if (ok)
        Q_EMIT answered(call, {}, {}, {});
    else
        fail(call, kNetwork, QStringLiteral("Failed to set control signals."));
}

void SerialBridge::getSignals(int call, int port)
{
    OpenPort *open = openForCall(call, port);
    if (!open)
        return;
    const QSerialPort::PinoutSignals pins = open->device.pinoutSignals();
    Q_EMIT answered(call,
        QVariantMap {{QStringLiteral("dataCarrierDetect"), pins.testFlag(QSerialPort::DataCarrierDetectSignal)},
            {QStringLiteral("clearToSend"), pins.testFlag(QSerialPort::ClearToSendSignal)},
            {QStringLiteral("ringIndicator"), pins.testFlag(QSerialPort::RingIndicatorSignal)},
            {QStringLiteral("dataSetReady"), pins.testFlag(QSerialPort::DataSetReadySignal)}},
        {}, {});
}

void SerialBridge::closePort(int port, const QString &lostMessage, bool answerWrites)
{
    auto found = m_open.find(port);
    if (found == m_open.end())
        return;
    const std::unique_ptr<OpenPort> open = std::move(found->second);
    m_open.erase(found);
    open->device.disconnect(this);
    for (const auto &[call, left] : open->writes) {
        Q_UNUSED(left)
        if (answerWrites)
            fail(call, kNetwork, lostMessage.isEmpty() ? QStringLiteral("The port was closed.") : lostMessage);
    }
    open->device.close();
    qCDebug(lcSerial, "Closed %s", qUtf8Printable(open->device.portName()));
    if (!lostMessage.isEmpty())
        Q_EMIT lost(port, lostMessage);
}

void SerialBridge::closeAll(bool answerWrites)
{
    QList<int> ports;
    for (const auto &[port, open] : m_open)
        ports.append(port);
    for (int port : ports)
        closePort(port, {}, answerWrites);
}

void SerialBridge::onPortsChanged(const QSet<QString> &added, const QSet<QString> &removed)
{
    if (m_chooser) {
        m_offered = offeredPorts();
        m_chooser->setPorts(m_offered);
    }
    const std::optional<QString> origin = trustedOrigin();
    if (!origin)
        return;
    for (const QString &key : removed) {
        const auto id = m_ids.constFind(key);
        if (id == m_ids.cend())
            continue;
        closePort(*id, QStringLiteral("The device has been lost."));
        if (m_access->grants().isGranted(*origin, key))
            Q_EMIT disconnected(*id);
    }
    for (const QString &key : added) {
        if (!m_access->grants().isGranted(*origin, key))
            continue;
        if (const std::optional<SerialPortEntry> entry = m_access->port(key))
            Q_EMIT connected(describe(*entry));
    }
}

} // namespace ostrivan
