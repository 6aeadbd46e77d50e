#pragma once

#include <QStringList>

namespace ostrivan {

// Keeps the profile's files to their owner: another account on a shared
// till must not read the session's cookies. Both do nothing where file modes
// do not apply.

// From now on the process creates files and folders for their owner only.
// The engine writes the profile on threads of its own, so this is the only
// way to reach every file it creates; call it before the profile exists.
void keepNewFilesPrivate();

// Makes the folders, and every file and folder already in them, owner-only.
// A walk over the whole profile: it may run on any thread, at the same time
// as the engine.
void makeFilesPrivate(const QStringList &folders);

} // namespace ostrivan
