#include "singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

#include <chrono>

#if defined(Q_OS_WIN)
#include <QLockFile>
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

constexpr auto kReachRunningFor = 3s;
constexpr unsigned long kPollMs = 50;

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Whether the folder at path is this user's alone: a folder of its own (not
// a link), owned by the user, that nobody else may enter. Made by another
// user first, it would let them read the requests or leave their own.
bool isUsersAlone(const QString &path)
{
#if defined(Q_OS_WIN)
    // Under the user's own %LOCALAPPDATA%, which only the user (and the
    // machine's administrators) may enter.
    Q_UNUSED(path);
    return true;
#else
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
#endif
}

// A folder that only its owner can enter: the lock's, and the requests' in
// it. Empty when what is there is not the user's alone.
QString privateFolder(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, kOwnerOnly);
    if (!isUsersAlone(path)) {
        qWarning("Not using %ls to find a running Ostrivan: it is not this user's alone", qUtf16Printable(path));
        return {};
    }
    return path;
}

} // namespace

// Held while this process runs. The system lets go of it however the
// process ends, so a lock left by a process that has died is taken over.
class SingleInstance::Lock
{
public:
    explicit Lock(const QString &path);
    ~Lock();
    Q_DISABLE_COPY_MOVE(Lock)

    // Whether another running process holds it. A lock that cannot be used
    // at all (a read-only folder, say) is held by nobody.
    bool heldByAnother() const { return m_heldByAnother; }

private:
    bool m_heldByAnother = false;
#if defined(Q_OS_WIN)
    QLockFile m_file;
#else
    int m_descriptor = -1;
#endif
};

#if defined(Q_OS_WIN)
SingleInstance::Lock::Lock(const QString &path)
    : m_file(path)
{
    m_heldByAnother = !m_file.tryLock(0) && m_file.error() == QLockFile::LockFailedError;
}

SingleInstance::Lock::~Lock() = default;
#else
// The kernel's lock on the open file (which QLockFile takes too, so a
// running older version still holds off this one). QLockFile would also
// write the process's name into the file and wait until the disk has it,
// before the window's first frame: nothing here needs the file's content.
SingleInstance::Lock::Lock(const QString &path)
    : m_descriptor(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
{
    m_heldByAnother = m_descriptor >= 0 && ::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The file stays: removed, a launch that has just opened it would lock a
// file that the next launch no longer finds.
SingleInstance::Lock::~Lock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}
#endif

SingleInstance::SingleInstance(const QString &folder, const QString &key)
{
    const QString lockFolder = privateFolder(folder);
    // Only this user's processes can leave a request there.
    if (!lockFolder.isEmpty())
        m_requests = privateFolder(QDir(folder).filePath(key + QStringLiteral("-requests")));
    if (m_requests.isEmpty()) {
        // Runs on its own: a till that cannot check is still a till.
        m_primary = true;
        return;
    }
    m_lock = std::make_unique<Lock>(QDir(lockFolder).filePath(key + QStringLiteral(".lock")));
    // A lock left by a process that has died is taken over. A lock that
    // cannot be used at all (a read-only folder, say) is no reason not to run.
    m_primary = !m_lock->heldByAnother();
    // Watching takes a moment that the window's first frame need not wait for.
    if (m_primary)
        QTimer::singleShot(0, this, &SingleInstance::listen);
    else
        askRunningToActivate();
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::onActivationRequest(std::function<void()> activate)
{
    m_activate = std::move(activate);
}

void SingleInstance::listen()
{
    m_watcher = new QFileSystemWatcher(this);
    if (!m_watcher->addPath(m_requests))
        return;
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (takeRequests() && m_activate)
            m_activate();
    });
    // A launch that asked while this one was starting is answered by the
    // window this one has just shown.
    takeRequests();
}

bool SingleInstance::takeRequests() const
{
    bool taken = false;
    const QDir requests(m_requests);
    for (const QString &name : requests.entryList(QDir::Files | QDir::Hidden))
        taken = QFile::remove(requests.filePath(name)) || taken;
    return taken;
}

void SingleInstance::askRunningToActivate() const
{
    // A request of its own, which the running program takes away once it
    // has seen it; the running program may still be starting.
    const QString request
        = QDir(m_requests).filePath(QStringLiteral("activate-") + QString::number(QCoreApplication::applicationPid()));
#if defined(Q_OS_WIN)
    // Windows lets only the foreground process bring a window to the front;
    // this launch is it, and hands that right to the running program, which
    // would otherwise only flash its task bar button.
    ::AllowSetForegroundWindow(ASFW_ANY);
#endif
    QFile file(request);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.close();
    const QDeadlineTimer deadline(kReachRunningFor);
    while (QFile::exists(request)) {
        if (deadline.hasExpired()) {
            // Nobody took it: not left for a program that starts later.
            QFile::remove(request);
            return;
        }
        QThread::msleep(kPollMs);
    }
}

} // namespace ostrivan
