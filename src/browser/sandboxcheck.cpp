#include "sandboxcheck.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#endif

namespace ostrivan {

namespace {

#if defined(Q_OS_LINUX)
// Writes text to a /proc file with plain system calls (the child of a fork
// may not use much more).
bool writeProcFile(const char *path, const char *text, size_t length)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text, length) == ssize_t(length);
    ::close(fd);
    return written;
}

// Does in a short-lived child what the engine's sandbox does, so that this
// process's namespaces stay as they are: a user namespace that maps the
// user to itself, and in it new PID and network namespaces. A system may
// allow the first step and refuse the others (Ubuntu from 24.04 confines
// user namespaces with AppArmor), and the engine would then abort the
// whole program.
bool canSetUpSandboxNamespaces()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    char uidMap[64];
    char gidMap[64];
    const int uidMapLength = std::snprintf(uidMap, sizeof uidMap, "%u %u 1\n", unsigned(uid), unsigned(uid));
    const int gidMapLength = std::snprintf(gidMap, sizeof gidMap, "%u %u 1\n", unsigned(gid), unsigned(gid));
    const pid_t child = ::fork();
    if (child < 0)
        return true; // cannot tell: let the engine try
    if (child == 0) {
        const bool usable = ::unshare(CLONE_NEWUSER) == 0 && writeProcFile("/proc/self/setgroups", "deny", 4)
            && writeProcFile("/proc/self/uid_map", uidMap, size_t(uidMapLength))
            && writeProcFile("/proc/self/gid_map", gidMap, size_t(gidMapLength))
            && ::unshare(CLONE_NEWPID | CLONE_NEWNET) == 0;
        ::_exit(usable ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// Only Qt's own variable turns it off: the program drops the engine's
// switches that would (see keepTrustBoundary).
bool sandboxTurnedOff(const SandboxEnvironment &environment)
{
    return environment.disableSandboxVariableSet;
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
        environment.userNamespacesAvailable = canSetUpSandboxNamespaces();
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
                              "set up user namespaces");
    }
    return std::nullopt;
}

} // namespace ostrivan
