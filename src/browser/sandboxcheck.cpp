#include "sandboxcheck.h"

#include <QList>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace ostrivan {

SandboxEnvironment SandboxEnvironment::current()
{
    SandboxEnvironment environment;
#if defined(Q_OS_UNIX)
    environment.runningAsRoot = ::geteuid() == 0;
#endif
    environment.disableSandboxVariableSet = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    environment.chromiumFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    return environment;
}

std::optional<QString> sandboxBlocker(const SandboxEnvironment &environment)
{
    if (!environment.runningAsRoot || environment.disableSandboxVariableSet)
        return std::nullopt;
    const QList<QByteArray> flags = environment.chromiumFlags.simplified().split(' ');
    if (flags.contains(QByteArrayLiteral("--no-sandbox")))
        return std::nullopt;
    return QStringLiteral("the browser engine cannot run as root with its sandbox on; "
                          "start Ostrivan as an ordinary user");
}

} // namespace ostrivan
