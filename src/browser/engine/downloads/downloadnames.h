#pragma once

#include <QSet>
#include <QString>

namespace ostrivan {

// What a download is called while it is under way, after its final name.
inline const QString kPartialSuffix = QStringLiteral(".part");

// A file name that is safe to create in a folder: no folder parts, no
// control characters, no names that mean something else to the file system.
QString safeDownloadName(const QString &suggested);

// A path in dir for name that no file takes yet: "report.csv", then
// "report (1).csv", "report (2).csv", and so on. With a suffix, the path
// and the path with the suffix appended must both be free; no path in
// reserved (those of downloads still under way) is returned either.
QString uniqueDownloadPath(
    const QString &dir, const QString &name, const QString &partialSuffix = {}, const QSet<QString> &reserved = {});

// Whether opening the file could run code (a program, script, installer or
// shortcut): such files are saved but not opened from the program.
bool mayRunCode(const QString &fileName);

} // namespace ostrivan
