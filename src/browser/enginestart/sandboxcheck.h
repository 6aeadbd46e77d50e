#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ostrivan {

// What the engine would be started with, as far as its sandbox goes.
struct SandboxEnvironment
{
    bool runningAsRoot = false;
    bool disableSandboxVariableSet = false;
    QByteArray chromiumFlags;
    // Whether a process may make its own user namespace and, in it, the
    // namespaces the engine's sandbox needs on Linux (not in a chroot, for
    // one, nor where AppArmor confines user namespaces).
    bool userNamespacesAvailable = true;

    static SandboxEnvironment current();
};

// Why the engine cannot be started in this environment, if it cannot. As
// root, or where its sandbox cannot be set up, the engine aborts the whole
// process unless its sandbox is off; the program never turns it off itself.
std::optional<QString> sandboxBlocker(const SandboxEnvironment &environment);

} // namespace ostrivan
