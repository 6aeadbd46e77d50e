/*
 * Sends the program's state to the service manager as datagrams on one Unix socket. The
 * environment is read into a Setup first, and the constructor opens the socket and starts the
 * watchdog timer from it. Status changes, the first paint and the stop then all go through send(),
 * which does nothing without a socket. m_status holds the last status so that repeats are dropped,
 * and m_stopping silences everything after the stop.
 */
#include "servicenotifier.h"

#include "logging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace ostrivan {

namespace {

ServiceNotifier *s_current = nullptr;

constexpr char kNotifySocket[] = "NOTIFY_SOCKET";
constexpr char kWatchdogUsec[] = "WATCHDOG_USEC";
constexpr char kWatchdogPid[] = "WATCHDOG_PID";

} // namespace

// Works once per process: it removes the variables it reads, so a second call finds no address.
ServiceNotifier::Setup ServiceNotifier::takeFromEnvironment()
{
    Setup setup;
    setup.address = notifyAddress(qgetenv(kNotifySocket));
    if (setup.address) {
        setup.pingInterval
            = watchdogPingInterval(qgetenv(kWatchdogUsec), qgetenv(kWatchdogPid), QCoreApplication::applicationPid());
    }
    for (const char *name : {kNotifySocket, kWatchdogUsec, kWatchdogPid})
        qunsetenv(name);
    return setup;
}

ServiceNotifier::ServiceNotifier(const Setup &setup, QObject *parent)
    : QObject(parent)
{
    s_current = this;
    // Held but not sent: it goes out with READY=1 unless another status replaces it first.
    m_status = tillStatus({});
#if defined(Q_OS_LINUX)
    if (!setup.address)
        return;
    m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        qCWarning(lcService, "Cannot tell the service manager anything: %s", std::strerror(errno));
        return;
    }
    m_address = *setup.address;
    if (setup.pingInterval) {
        // Precise: a coarse timer may fire up to 5 % late, and the pings'
        // margin is the other half of the interval.
        m_watchdog.setTimerType(Qt::PreciseTimer);
        m_watchdog.setInterval(*setup.pingInterval);
        // With WATCHDOG_USEC=30000000 this fires every 15000 ms.
        connect(&m_watchdog, &QTimer::timeout, this, [this] { send({"WATCHDOG=1"}); });
        m_watchdog.start();
        qCDebug(lcService, "Telling the watchdog every %lld ms", qint64(setup.pingInterval->count()));
    }
#else
    Q_UNUSED(setup);
#endif
}

ServiceNotifier::~ServiceNotifier()
{
    // A notifier made later may have taken the place, and must keep it.
    if (s_current == this)
        s_current = nullptr;
#if defined(Q_OS_LINUX)
    if (m_socket >= 0)
        ::close(m_socket);
#endif
}

ServiceNotifier *ServiceNotifier::current()
{
    return s_current;
}

void ServiceNotifier::readyOnceDrawn(QWidget *window)
{
    if (!isActive() || !window)
        return;
    m_window = window;
    window->installEventFilter(this);
}

bool ServiceNotifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Paint) {
        // One paint is enough: left installed, the filter would queue another READY=1 at each
        // repaint. It also runs before the window handles the paint, hence the timer.
        m_window->removeEventFilter(this);
        // Once this paint has reached the screen.
        QTimer::singleShot(0, this, [this] {
            // stopping() may have run since the paint. m_status is read only now, so the message
            // carries the newest status.
            if (!m_stopping)
                send({"READY=1"}, m_status);
        });
    }
    return QObject::eventFilter(watched, event);
}

void ServiceNotifier::stopping()
{
    if (m_stopping)
        return;
    // Set before the message goes out, which therefore calls send() directly: setStatus() would
    // return at once.
    m_stopping = true;
    m_watchdog.stop();
    send({"STOPPING=1"}, QStringLiteral("Stopping"));
}

void ServiceNotifier::setTillState(const TillState &state)
{
    setStatus(tillStatus(state));
}

void ServiceNotifier::setStartFailure(const QString &failure)
{
    setStatus(u"The browser could not start: " + failure);
}

void ServiceNotifier::setStatus(const QString &status)
{
    // An unchanged status costs no datagram, so callers may report the same state repeatedly.
    if (status == m_status || m_stopping)
        return;
    m_status = status;
    send({}, m_status);
}

void ServiceNotifier::send(const QByteArrayList &assignments, const QString &status)
{
#if defined(Q_OS_LINUX)
    if (m_socket < 0)
        return;
    const QByteArray message = notifyMessage(assignments, status);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte and has none at its end.
    const qsizetype offset = m_address.abstract ? 1 : 0;
    // notifyAddress() allows at most 107 bytes, so the name and its one zero byte, before or after
    // it, fill at most the 108 of sun_path. The zeroed struct supplies that byte.
    std::memcpy(address.sun_path + offset, m_address.name.constData(), size_t(m_address.name.size()));
    // The length must be exact, since in an abstract name trailing zeros would count as part of
    // it. After the offset of sun_path, "/run/n" takes 6 + 1 bytes and "@ab" takes 1 + 2.
    const auto length
        = socklen_t(offsetof(sockaddr_un, sun_path) + offset + m_address.name.size() + (m_address.abstract ? 0 : 1));
    // Never waits: a service manager that does not read is no reason for
    // the till to stand still.
    const ssize_t sent = ::sendto(m_socket, message.constData(), size_t(message.size()), MSG_DONTWAIT | MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr *>(&address), length);
    if (sent < 0) {
        // Only the first failure warns, so a lasting one does not fill the log; later messages are
        // still tried.
        if (!std::exchange(m_warned, true))
            qCWarning(lcService, "Cannot tell the service manager: %s", std::strerror(errno));
        return;
    }
    qCDebug(lcService, "Told the service manager %s", QByteArray(message).replace('\n', ' ').constData());
#else
    Q_UNUSED(assignments);
    Q_UNUSED(status);
#endif
}

} // namespace ostrivan
