#pragma once

#include "servicemessages.h"
#include "tillstate.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class QWidget;

namespace ostrivan {

// Tells the service manager (systemd) that runs the program as a watched
// service how it is: ready once its window has been drawn, alive every
// half of the watchdog's interval for as long as the user-interface thread
// answers (the pings come from a timer of its event loop: a thread that is
// stuck stops them, and the service manager ends the program), what the
// till shows and what stands in its way, and that it is stopping. A datagram
// to $NOTIFY_SOCKET each, with no library. Where the program was not started
// so, it does nothing.
class ServiceNotifier final : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        std::optional<NotifyAddress> address;
        std::optional<std::chrono::milliseconds> pingInterval;
    };

    // Reads $NOTIFY_SOCKET, $WATCHDOG_USEC and $WATCHDOG_PID and takes them
    // out of the environment, so that no process the program starts (the
    // engine's, the desktop's browser) speaks in its name.
    static Setup takeFromEnvironment();

    explicit ServiceNotifier(const Setup &setup, QObject *parent = nullptr);
    ~ServiceNotifier() override;
    Q_DISABLE_COPY_MOVE(ServiceNotifier)

    // The program's notifier while one exists, for the browser to tell what
    // the till does.
    static ServiceNotifier *current();

    bool isActive() const { return m_socket >= 0; }
    // READY=1 once window's first frame has been drawn.
    void readyOnceDrawn(QWidget *window);
    // STOPPING=1: the program has begun to end. Nothing is told after it.
    void stopping();
    void setTillState(const TillState &state);
    // The browser could not start (the init error's code and message).
    void setStartFailure(const QString &failure);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void send(const QByteArrayList &assignments, const QString &status = {});
    void setStatus(const QString &status);

    int m_socket = -1;
    NotifyAddress m_address;
    QTimer m_watchdog;
    QPointer<QWidget> m_window;
    QString m_status;
    bool m_stopping = false;
    bool m_warned = false;
};

} // namespace ostrivan
