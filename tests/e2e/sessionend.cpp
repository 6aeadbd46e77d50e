// Loaded into the program under test with LD_PRELOAD. On SIGUSR2 it ends the
// process the way Qt on Windows does when the user logs off or the machine
// shuts down (WM_ENDSESSION): aboutToQuit is emitted from inside the event
// loop and the process exits right after, without exec() ever returning.

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_signalPipe[2] = {-1, -1};

void onSessionEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_signalPipe[1], &byte, 1);
}

void endSessionOnSignal()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) != 0)
        return;
    QCoreApplication *application = QCoreApplication::instance();
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, application, [application] {
        char byte;
        [[maybe_unused]] const auto read = ::read(s_signalPipe[0], &byte, 1);
        const QMetaObject &meta = QCoreApplication::staticMetaObject;
        meta.method(meta.indexOfSignal("aboutToQuit()")).invoke(application, Qt::DirectConnection);
        std::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSessionEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR2, &action, nullptr);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(endSessionOnSignal)
