#pragma once

#include <QtGlobal>

namespace ostrivan {

// Ends a renderer process that no longer answers, as Chrome's "Exit page"
// does: a page stuck in a script loop keeps its process busy, and a reload
// would wait for that process for ever. Whatever the process showed then
// reports itself ended.
void endRendererProcess(qint64 pid);

} // namespace ostrivan
