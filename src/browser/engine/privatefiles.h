#pragma once

#include <QStringList>

namespace ostrivan {

// Keeps the profile's files to their owner: another account on a shared
// till must not read the session's cookies. New files are created owner-only
// and folders already there are made so. Does nothing where file modes do
// not apply.
void keepFilesPrivate(const QStringList &folders);

} // namespace ostrivan
