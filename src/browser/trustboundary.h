#pragma once

#include <QByteArray>
#include <QStringList>

namespace ostrivan {

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS' form) without the
// switches that would widen what a page may reach or do, and the names of
// those removed, each once. Removed: certificate errors ignored, web
// security off, mixed content allowed, files reaching files, site
// isolation off, the sandbox or a part of it off, insecure origins treated
// as secure, another user data folder, remote debugging, and the script
// engine's collector exposed to pages. Every other flag stays as it was
// written.
struct BoundedFlags
{
    QByteArray flags;
    QStringList removed;
};
BoundedFlags withinTrustBoundary(const QByteArray &flags);

// Applies withinTrustBoundary to the environment, drops
// QTWEBENGINE_REMOTE_DEBUGGING (an unauthenticated DevTools port on
// loopback would hand the signed-in staff member's pages and cookies to any
// local user), logs each switch removed, and warns once that the sandbox is
// off when QTWEBENGINE_DISABLE_SANDBOX says so. Must run before the engine
// starts: nothing in the environment widens what the till trusts.
void keepTrustBoundary();

} // namespace ostrivan
