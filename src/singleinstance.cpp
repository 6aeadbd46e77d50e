#include "singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QThread>

#include <chrono>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#endif

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

constexpr auto kReachRunningFor = 3s;
constexpr unsigned long kPollMs = 50;

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A folder that only its owner can enter: the lock's, and the requests' in it.
QString privateFolder(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, kOwnerOnly);
    return path;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, const QString &key)
    : m_lock(QDir(privateFolder(folder)).filePath(key + QStringLiteral(".lock")))
{
    // Only this user's processes can leave a request there.
    m_requests = privateFolder(QDir(folder).filePath(key + QStringLiteral("-requests")));
    // A lock left by a process that has died is taken over. A lock that
    // cannot be used at all (a read-only folder, say) is no reason not to run.
    m_primary = m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError;
    if (m_primary)
        listen();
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
    // window this one is about to show.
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
