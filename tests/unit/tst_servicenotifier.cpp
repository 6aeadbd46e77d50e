/*
 * Checks the program's side of systemd's notification protocol, first the pure functions and then
 * a live notifier. Tables cover reading the socket's address and the ping interval, wording the
 * till's state and building a message. The later tests bind a datagram socket as the manager
 * would, point a ServiceNotifier at it and compare what arrives. Notifier and socket share one
 * thread, so reading also has to run the event loop, or no ping or drawing would happen.
 */
#include "servicemessages.h"
#include "servicenotifier.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ostrivan;
using namespace std::chrono_literals;

// Lets these types be columns of a test table. The macros specialise a Qt template and so have to
// stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<ostrivan::NotifyAddress>)
Q_DECLARE_METATYPE(std::optional<std::chrono::milliseconds>)
Q_DECLARE_METATYPE(ostrivan::TillState)

namespace {

// The service manager's end: a datagram socket bound where the program is
// told to send, read without waiting long.
class ManagerSocket
{
public:
    // The name must fit in sun_path, which holds one byte less of it when the name is abstract.
    // Whether binding worked is kept for isBound(), since a constructor can't fail a test by
    // itself.
    explicit ManagerSocket(const NotifyAddress &address)
        : m_socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un name = {};
        name.sun_family = AF_UNIX;
        // An abstract name begins with a zero byte in sun_path. The structure starts out zeroed,
        // so skipping one byte is enough to leave it there.
        const int offset = address.abstract ? 1 : 0;
        std::memcpy(name.sun_path + offset, address.name.constData(), size_t(address.name.size()));
        // The exact length matters for an abstract name: zero bytes after it would count as part
        // of the name, and a sender using the right length would not find the socket.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + address.name.size());
        m_bound = ::bind(m_socket, reinterpret_cast<const sockaddr *>(&name), length) == 0;
        // Makes recv() give up after 20 ms, so that received() can go back to the event loop.
        const timeval wait = {.tv_sec = 0, .tv_usec = 20000};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~ManagerSocket() { ::close(m_socket); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    Q_DISABLE_COPY_MOVE(ManagerSocket)

    bool isBound() const { return m_bound; }

    // What has come so far, processing the event loop meanwhile for up to
    // the given time or until count messages are there.
    QByteArrayList received(std::chrono::milliseconds within, qsizetype count = 1)
    {
        // Messages add up over the socket's life and the whole list is returned, so a later call's
        // expected list must begin with what earlier calls already saw. Count is a total as well,
        // not a number of new messages.
        QDeadlineTimer deadline(within);
        while (m_messages.size() < count && !deadline.hasExpired()) {
            // Gives the notifier's timers and the window's drawing their turn on this thread.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char buffer[4096];
            const ssize_t size = ::recv(m_socket, buffer, sizeof buffer, 0);
            // A negative size means that nothing came within the 20 ms or that reading failed, and
            // the loop tries again until its deadline.
            if (size >= 0)
                m_messages.append(QByteArray(buffer, size));
        }
        return m_messages;
    }

private:
    int m_socket = -1;
    bool m_bound = false;
    QByteArrayList m_messages;
};

} // namespace

// The service manager's notification protocol, spoken without its library:
// where the program sends, how often it pings, what its messages say, and
// its messages as they arrive at a socket of the test's own.
class ServiceNotifierTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notifySocket_namesAddress_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<std::optional<NotifyAddress>>("expected");

        QTest::newRow("the user manager's path") << QByteArray(
            "/run/user/1000/systemd/notify") << std::optional(NotifyAddress {"/run/user/1000/systemd/notify", false});
        QTest::newRow("a name in the abstract namespace")
            << QByteArray("@/org/freedesktop/systemd1/notify/42")
            << std::optional(NotifyAddress {"/org/freedesktop/systemd1/notify/42", true});
        // On Linux sun_path has 108 bytes: 1 + 106 = 107 for the path and one for the zero that
        // ends it.
        QTest::newRow("the longest path a socket's address holds")
            << (QByteArray("/") + QByteArray(106, 'n'))
            << std::optional(NotifyAddress {QByteArray("/") + QByteArray(106, 'n'), false});
        // 108 bytes of path would leave no room for the closing zero.
        QTest::newRow("a path one byte too long")
            << (QByteArray("/") + QByteArray(107, 'n')) << std::optional<NotifyAddress>();
        // The @ becomes the leading zero byte and no closing zero is needed, so 1 + 107 = 108
        // bytes just fit.
        QTest::newRow("the longest abstract name")
            << (QByteArray("@") + QByteArray(107, 'n')) << std::optional(NotifyAddress {QByteArray(107, 'n'), true});
        QTest::newRow("an abstract name one byte too long")
            << (QByteArray("@") + QByteArray(108, 'n')) << std::optional<NotifyAddress>();
        QTest::newRow("not set") << QByteArray() << std::optional<NotifyAddress>();
        QTest::newRow("a relative path") << QByteArray("run/notify") << std::optional<NotifyAddress>();
        QTest::newRow("an abstract namespace with no name") << QByteArray("@") << std::optional<NotifyAddress>();
        // Only Unix sockets are spoken to: an address that starts with neither a slash nor @
        // yields none.
        QTest::newRow("a virtual machine's socket") << QByteArray("vsock:2:1234") << std::optional<NotifyAddress>();
    }
    void notifySocket_namesAddress()
    {
        QFETCH(QByteArray, variable);
        QFETCH(std::optional<NotifyAddress>, expected);
        QCOMPARE(notifyAddress(variable), expected);
    }

    void watchdog_pingsEveryHalfInterval_data()
    {
        QTest::addColumn<QByteArray>("usec");
        QTest::addColumn<QByteArray>("pid");
        QTest::addColumn<std::optional<std::chrono::milliseconds>>("expected");

        using Every = std::optional<std::chrono::milliseconds>;
        // The interval is in microseconds: 30000000 is 30 s, and half of it is 15 s.
        QTest::newRow("30 s, for any process") << QByteArray("30000000") << QByteArray() << Every(15s);
        QTest::newRow("30 s, for this process") << QByteArray("30000000") << QByteArray("4242") << Every(15s);
        // Half of 3000999 is about 1500499 microseconds, which is cut to 1500 ms.
        QTest::newRow("an odd number of microseconds, rounded down")
            << QByteArray("3000999") << QByteArray() << Every(1500ms);
        // Half of 1000 microseconds would be cut to 0 ms, so the result is raised to 1 ms.
        QTest::newRow("an interval shorter than two milliseconds: every millisecond")
            << QByteArray("1000") << QByteArray() << Every(1ms);
        // The test passes 4242 as the process's own number, so a watchdog meant for 4241 asks
        // nothing of it.
        QTest::newRow("for another process, which inherited it")
            << QByteArray("30000000") << QByteArray("4241") << Every();
        // A number that can't be read counts as another process's, not as a missing one, which
        // would mean any process.
        QTest::newRow("a process that is not a number") << QByteArray("30000000") << QByteArray("42x") << Every();
        QTest::newRow("no watchdog") << QByteArray() << QByteArray() << Every();
        QTest::newRow("a watchdog of no time") << QByteArray("0") << QByteArray() << Every();
        QTest::newRow("a negative interval") << QByteArray("-30000000") << QByteArray() << Every();
        QTest::newRow("not a number") << QByteArray("30s") << QByteArray() << Every();
    }
    void watchdog_pingsEveryHalfInterval()
    {
        QFETCH(QByteArray, usec);
        QFETCH(QByteArray, pid);
        QFETCH(std::optional<std::chrono::milliseconds>, expected);
        QCOMPARE(watchdogPingInterval(usec, pid, 4242), expected);
    }

    void tillState_readsAsStatus_data()
    {
        QTest::addColumn<TillState>("state");
        QTest::addColumn<QString>("expected");

        const QString origin = QStringLiteral("https://till.example-shop.com");
        // An empty origin is what marks the time before the first page.
        QTest::newRow("before the first page") << TillState {} << QStringLiteral("Starting the browser");
        QTest::newRow("the page shown") << TillState {.origin = origin}
                                        << QStringLiteral("Showing https://till.example-shop.com");
        // The HTTP status is left at its default here, which reads as no answer at all. A status
        // such as 503 is named instead.
        QTest::newRow("the site cannot be reached")
            << TillState {.origin = origin, .siteFailing = true}
            << QStringLiteral("Showing https://till.example-shop.com; the site cannot be reached, trying again");
        QTest::newRow("the site answers with an error")
            << TillState {.origin = origin, .siteFailing = true, .siteHttpStatus = 503}
            << QStringLiteral("Showing https://till.example-shop.com; the site answers 503, trying again");
        QTest::newRow("a hung page") << TillState {.origin = origin,
            .pageHung = true} << QStringLiteral("Showing https://till.example-shop.com; the page is not responding");
        QTest::newRow("a stopped printer")
            << TillState {.origin = origin, .stoppedPrinters = {QStringLiteral("receipts")}}
            << QStringLiteral(
                   "Showing https://till.example-shop.com; printer \"receipts\" is stopped, its prints wait there");
        // The parts keep a fixed order, site, page, then printers, joined by semicolons. A second
        // printer turns the wording to the plural.
        QTest::newRow("everything at once")
            << TillState {.origin = origin,
                   .siteFailing = true,
                   .siteHttpStatus = 0,
                   .pageHung = true,
                   .stoppedPrinters = {QStringLiteral("receipts"), QStringLiteral("kitchen")}}
            << QStringLiteral("Showing https://till.example-shop.com; the site cannot be reached, trying again; the "
                              "page is not responding; printers \"receipts\", \"kitchen\" are stopped, their prints "
                              "wait there");
    }
    void tillState_readsAsStatus()
    {
        QFETCH(TillState, state);
        QFETCH(QString, expected);
        QCOMPARE(tillStatus(state), expected);
    }

    void message_isOneAssignmentALine_data()
    {
        QTest::addColumn<QByteArrayList>("assignments");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("expected");

        // In UTF-8 this is 399 + 2 x 2 = 403 bytes, as each é takes two.
        const QString longStatus = QString(399, u'a') + QStringLiteral("éé");
        QTest::newRow("ready, with the status") << QByteArrayList {"READY=1"} << QStringLiteral("Starting the browser")
                                                << QByteArray("READY=1\nSTATUS=Starting the browser");
        // An empty status adds no STATUS line, so a ping leaves the status shown before as it is.
        QTest::newRow("a ping") << QByteArrayList {"WATCHDOG=1"} << QString() << QByteArray("WATCHDOG=1");
        QTest::newRow("the status alone") << QByteArrayList {} << QStringLiteral("Showing https://a.example")
                                          << QByteArray("STATUS=Showing https://a.example");
        // A line break would end the status and start an assignment of the
        // text's choosing.
        QTest::newRow("a status of several lines is one")
            << QByteArrayList {} << QStringLiteral("The browser could not start:\nREADY=1\r\n\tagain")
            << QByteArray("STATUS=The browser could not start: READY=1 again");
        // The 397 letters and the three bytes of the ellipsis make 400 bytes after "STATUS=".
        QTest::newRow("a long status is shortened between characters")
            << QByteArrayList {} << longStatus << ("STATUS=" + QByteArray(397, 'a') + "…");
    }
    void message_isOneAssignmentALine()
    {
        QFETCH(QByteArrayList, assignments);
        QFETCH(QString, status);
        QFETCH(QByteArray, expected);
        QCOMPARE(notifyMessage(assignments, status), expected);
    }

    void notifier_tellsTheManagersSocket_data()
    {
        QTest::addColumn<bool>("abstract");
        QTest::newRow("at a path") << false;
        QTest::newRow("in the abstract namespace") << true;
    }
    void notifier_tellsTheManagersSocket()
    {
        QFETCH(bool, abstract);
        // The process number keeps runs at the same time apart. A socket file left at this path
        // would make bind() fail, so it is removed first.
        const QByteArray name = QDir::tempPath().toUtf8() + "/ostrivan-notify-" + QByteArray::number(getpid());
        ::unlink(name.constData());
        const NotifyAddress address {name, abstract};
        ManagerSocket manager(address);
        QVERIFY(manager.isBound());

        // No ping interval is given, so no WATCHDOG messages mix with the ones expected below. The
        // pointer lets the notifier be ended before the socket's file is removed.
        auto notifier = std::make_unique<ServiceNotifier>(ServiceNotifier::Setup {address, std::nullopt});
        QWidget window;
        notifier->readyOnceDrawn(&window);
        // The window isn't shown yet, so READY=1 must not have been sent.
        QCOMPARE(manager.received(100ms), QByteArrayList());
        window.show();
        QCOMPARE(manager.received(2s), QByteArrayList {"READY=1\nSTATUS=Starting the browser"});

        // Each status once, however often the same state is told.
        const TillState shown {.origin = QStringLiteral("https://a.example")};
        notifier->setTillState(shown);
        notifier->setTillState(shown);
        notifier->setStartFailure(QStringLiteral("FolderUnusable: the program's folder is not this user's own"));
        // This is the last message: neither the new state nor the second stopping() below may send
        // another.
        notifier->stopping();
        notifier->setTillState({});
        notifier->stopping();
        // Ten is more than will come, so the call waits out its 300 ms and would also catch a
        // message too many. The list begins with the READY message already read above.
        QCOMPARE(manager.received(300ms, 10),
            (QByteArrayList {"READY=1\nSTATUS=Starting the browser", "STATUS=Showing https://a.example",
                "STATUS=The browser could not start: FolderUnusable: the program's folder is not this user's own",
                "STOPPING=1\nSTATUS=Stopping"}));
        notifier.reset();
        if (!abstract)
            ::unlink(name.constData());
    }

    void notifier_pingsFromTheEventLoop()
    {
        // An abstract name leaves no file behind, so there is nothing to remove before or after.
        const NotifyAddress address {"ostrivan-notify-pings-" + QByteArray::number(getpid()), true};
        ManagerSocket manager(address);
        QVERIFY(manager.isBound());
        ServiceNotifier notifier(ServiceNotifier::Setup {address, 50ms});
        // Nothing while the thread does not return to its event loop...
        QTest::qSleep(300);
        QCOMPARE(manager.received(0ms), QByteArrayList());
        // ...and a ping every interval while it does.
        const QByteArrayList pings = manager.received(1s, 5);
        // Reading stops at the fifth message, so the list has exactly five although the notifier
        // would go on. Five intervals take about 250 ms, well within the second allowed.
        QCOMPARE(pings, QByteArrayList(5, "WATCHDOG=1"));
    }

    void notifier_withoutManager_isInactive()
    {
        {
            // An interval without an address isn't enough to make the notifier active. The inner
            // block ends its life, so that current() can be seen to return to null.
            ServiceNotifier notifier(ServiceNotifier::Setup {std::nullopt, 50ms});
            QVERIFY(!notifier.isActive());
            QCOMPARE(ServiceNotifier::current(), &notifier);
        }
        QCOMPARE(ServiceNotifier::current(), nullptr);
    }

    void environment_isTakenFromChildren()
    {
        qputenv("NOTIFY_SOCKET", "@ostrivan-test");
        qputenv("WATCHDOG_USEC", "20000000");
        // Has to be this process's own number, or the interval would be ignored as another
        // process's.
        qputenv("WATCHDOG_PID", QByteArray::number(QCoreApplication::applicationPid()));
        const ServiceNotifier::Setup setup = ServiceNotifier::takeFromEnvironment();
        QCOMPARE(setup.address, std::optional(NotifyAddress {"ostrivan-test", true}));
        // 20000000 microseconds are 20 s, and a ping is due every half of that.
        QCOMPARE(setup.pingInterval, std::optional(std::chrono::milliseconds(10s)));
        // Reading the variables also removes them, so a child process started later can't inherit
        // them and speak to the manager in this program's place.
        for (const char *name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
            QVERIFY2(!qEnvironmentVariableIsSet(name), name);
    }
};

// A QWidget needs a QApplication, which this macro creates before the tests run.
QTEST_MAIN(ServiceNotifierTest)
#include "tst_servicenotifier.moc"
