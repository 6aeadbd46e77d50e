#pragma once

#include <QByteArray>

namespace ostrivan {

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS' form) less every
// --remote-debugging-* switch; the other flags stay as they were written.
QByteArray withoutRemoteDebugging(const QByteArray &flags);

// Makes sure the engine opens no DevTools port: an unauthenticated one on
// loopback would hand the signed-in staff member's pages and cookies to any
// local user. Must run before the engine starts.
void closeDebuggingPorts();

} // namespace ostrivan
