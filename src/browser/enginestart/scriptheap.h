#pragma once

#include <QByteArray>
#include <QStringList>

namespace ostrivan {

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS' form) with these script
// engine (V8) flags added to any script engine flags already set: Chromium
// keeps only the last --js-flags. A flag already there is not added again,
// nor one whose value is already set: the one set is kept.
QByteArray withScriptEngineFlags(const QByteArray &flags, const QStringList &scriptFlags);

// Adds the script engine flags that the engine module asks for to the
// environment. Must run before the engine starts.
void useScriptEngineFlags(const QStringList &scriptFlags);

} // namespace ostrivan
