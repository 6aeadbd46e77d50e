#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <chrono>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#else
#include <unistd.h>
#endif

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

constexpr auto kReachRunningFor = 3s;
constexpr int kConnectTimeoutMs = 500;
const QByteArray kActivate = QByteArrayLiteral("activate\n");

// The lock's path, in a folder made for it that only its owner can read.
QString lockPathIn(const QString &folder, const QString &key)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(folder).filePath(key + QStringLiteral(".lock"));
}

// Where the running program listens. Named after the user's own folder, so
// that each user on a till, and each profile, has its own; and in a place no
// other user can take it first.
QString serverNameFor(const QString &folder, const QString &key)
{
    const QString name = key + u'-'
        + QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
#if defined(Q_OS_WIN)
    // Pipe names are shared by the whole machine; the log-on session's id
    // keeps this one to the user's log-on.
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session))
        session = 0;
    return name + u'-' + QString::number(session);
#else
    // A socket in the user's runtime folder, which only the user can enter;
    // without one, in the lock's folder, which is the user's alone as well.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo runtimeInfo(runtime);
    const bool runtimeIsPrivate = !runtime.isEmpty() && runtimeInfo.isDir() && runtimeInfo.ownerId() == ::getuid()
        && runtimeInfo.permissions()
            == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                | QFile::ExeUser);
    return QDir(runtimeIsPrivate ? runtime : folder).filePath(name + QStringLiteral(".socket"));
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, const QString &key)
    : m_lock(lockPathIn(folder, key))
{
    // A lock left by a process that has died is taken over. A lock that
    // cannot be used at all (a read-only folder, say) is no reason not to run.
    m_serverName = serverNameFor(folder, key);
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
    m_server = new QLocalServer(this);
    // Only this user's processes may ask.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->canReadLine() && socket->readLine() == kActivate && m_activate)
                    m_activate();
                socket->disconnectFromServer();
            });
        }
    });
}

void SingleInstance::askRunningToActivate() const
{
    // The running program may still be starting; give it a moment to listen.
    const QDeadlineTimer deadline(kReachRunningFor);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(kConnectTimeoutMs)) {
#if defined(Q_OS_WIN)
            // Windows lets only the foreground process bring a window to the
            // front; this launch is it, and hands that right to the running
            // program, which would otherwise only flash its task bar button.
            ::AllowSetForegroundWindow(ASFW_ANY);
#endif
            socket.write(kActivate);
            socket.waitForBytesWritten(kConnectTimeoutMs);
            socket.waitForDisconnected(kConnectTimeoutMs);
            return;
        }
        QThread::msleep(100);
    }
}

} // namespace ostrivan
