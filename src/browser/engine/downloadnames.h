#pragma once

#include <QString>

namespace ostrivan {

// A file name that is safe to create in a folder: no folder parts, no
// control characters, no names that mean something else to the file system.
QString safeDownloadName(const QString &suggested);

// A path in dir for name that no file takes yet: "report.csv", then
// "report (1).csv", "report (2).csv", and so on. With a suffix, the path
// and the path with the suffix appended must both be free.
QString uniqueDownloadPath(const QString &dir, const QString &name, const QString &partialSuffix = {});

} // namespace ostrivan
