#pragma once

#include "tillstate.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <chrono>
#include <optional>

// What the program says to a service manager (systemd) that runs it as a
// watched service, and when: the service manager's notification protocol,
// spoken without its library. Plain functions; ServiceNotifier sends.
namespace ostrivan {

// Where the service manager listens for the program's word.
struct NotifyAddress
{
    // A socket's path, or a name in the abstract namespace.
    QByteArray name;
    bool abstract = false;

    bool operator==(const NotifyAddress &) const = default;
};

// The address $NOTIFY_SOCKET names: an absolute path, or '@' and a name in
// the abstract namespace. None for anything else: empty, a relative path, a
// name too long for a socket's address, another kind of socket.
std::optional<NotifyAddress> notifyAddress(const QByteArray &variable);

// How often the program tells the watchdog that its user-interface thread
// answers: every half of $WATCHDOG_USEC, as the service manager asks, and
// only when $WATCHDOG_PID, if set, names this process (self). None when
// there is no watchdog.
std::optional<std::chrono::milliseconds> watchdogPingInterval(
    const QByteArray &watchdogUsec, const QByteArray &watchdogPid, qint64 self);

// The status line that `systemctl status` shows for the till's state, in
// English, as the log's lines are.
QString tillStatus(const TillState &state);

// A message to the service manager: the assignments ("READY=1"), then
// STATUS= with status made one line of a bounded length (none if empty).
QByteArray notifyMessage(const QByteArrayList &assignments, const QString &status = {});

} // namespace ostrivan
