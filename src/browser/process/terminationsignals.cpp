#include "terminationsignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <chrono>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace ostrivan {

#if defined(Q_OS_UNIX)

namespace {

// Written by the signal handler, read by the event loop: the handler itself
// may only do async-signal-safe things.
int s_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_signalPipe[1], &byte, 1);
}

// Ends the application from its main event loop. Qt 6.8 tears it down
// inside exit() (aboutToQuit), which inside a dialog's own loop (the page's
// question, an alert, the print dialog) would delete the dialog under it:
// open dialogs are dismissed first, and the end waits until their loops
// have returned, a short while at most.
void endApplication(int attempt = 0)
{
    constexpr int kAttempts = 40;
    constexpr auto kRetryAfter = std::chrono::milliseconds(50);
    if (QThread::currentThread()->loopLevel() > 1 && attempt < kAttempts) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                dialog->reject();
        }
        QTimer::singleShot(kRetryAfter, QCoreApplication::instance(), [attempt] { endApplication(attempt + 1); });
        return;
    }
    // Not quit(), which first closes the windows as if staff had (the page
    // could ask whether to leave): a signal ends the program without a
    // question.
    QCoreApplication::exit(0);
}

} // namespace

void quitOnTerminationSignals()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    if (s_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_signalPipe) != 0)
            return;
        auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, application);
        QObject::connect(notifier, &QSocketNotifier::activated, application, [] {
            char bytes[16];
            while (::read(s_signalPipe[0], bytes, sizeof bytes) > 0) { }
            endApplication();
        });
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

#else

void quitOnTerminationSignals()
{
}

#endif

} // namespace ostrivan
