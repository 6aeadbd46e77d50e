#pragma once

#include <QByteArray>

namespace ostrivan {

// How much of the engine's own log (Chromium's lines on standard error) a
// run writes.
enum class EngineLog {
    Fatal, // only what ends the engine: the till's output is the program's
    Errors, // what the engine writes when asked nothing
    Everything, // its information and warnings too
};

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS' form) set to write that
// much. Flags that already choose (--log-level, --enable-logging,
// --disable-logging, --v) are a developer's choice and stay as they are.
QByteArray withEngineLog(const QByteArray &flags, EngineLog wanted);

// Sets the engine's flags in the environment from the logging rules of
// ostrivan.chromium: off (the default) writes only fatal messages (and on
// Linux drops the script engine's warnings about its flags), its
// warnings the engine's errors, its information everything. Must run before
// the engine starts.
void useEngineLog();

} // namespace ostrivan
