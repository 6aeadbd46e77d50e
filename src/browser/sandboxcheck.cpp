#include "sandboxcheck.h"

#include <QList>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <cerrno>
#include <sched.h>
#include <sys/wait.h>
#endif

namespace ostrivan {

namespace {

#if defined(Q_OS_LINUX)
// Asks a short-lived child, so that this process's namespaces stay as they are.
bool canCreateUserNamespace()
{
    const pid_t child = ::fork();
    if (child < 0)
        return true; // cannot tell: let the engine try
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

bool sandboxTurnedOff(const SandboxEnvironment &environment)
{
    if (environment.disableSandboxVariableSet)
        return true;
    const QList<QByteArray> flags = environment.chromiumFlags.simplified().split(' ');
    return flags.contains(QByteArrayLiteral("--no-sandbox"));
}

} // namespace

SandboxEnvironment SandboxEnvironment::current()
{
    SandboxEnvironment environment;
#if defined(Q_OS_UNIX)
    environment.runningAsRoot = ::geteuid() == 0;
#endif
    environment.disableSandboxVariableSet = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    environment.chromiumFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
#if defined(Q_OS_LINUX)
    if (!environment.runningAsRoot && !sandboxTurnedOff(environment))
        environment.userNamespacesAvailable = canCreateUserNamespace();
#endif
    return environment;
}

std::optional<QString> sandboxBlocker(const SandboxEnvironment &environment)
{
    if (sandboxTurnedOff(environment))
        return std::nullopt;
    if (environment.runningAsRoot) {
        return QStringLiteral("the browser engine cannot run as root with its sandbox on; "
                              "start Ostrivan as an ordinary user");
    }
    if (!environment.userNamespacesAvailable) {
        return QStringLiteral("the browser engine's sandbox cannot start: this system does not let programs "
                              "create user namespaces");
    }
    return std::nullopt;
}

} // namespace ostrivan
