#pragma once

#include <QByteArray>

namespace ostrivan {

// The most a page's script heap may hold, in MiB: far above what a web till
// keeps alive, low enough that the engine collects what the pages it has
// left behind hold.
inline constexpr int kScriptHeapLimitMiB = 256;

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS' form) with the script
// heap limited to `mebibytes`; flags that already set the script engine's
// own flags are left as they are, for whoever set them knows better.
QByteArray withScriptHeapLimit(const QByteArray &flags, int mebibytes);

// Qt 6.8's engine collects the garbage of pages a till has reloaded or left
// only near its heap limit (about 2 GiB on an ordinary machine): its
// renderer grows to that within a few dozen reloads and stays there. With
// the limit lower it collects sooner. Must run before the engine starts.
void limitScriptHeap();

} // namespace ostrivan
