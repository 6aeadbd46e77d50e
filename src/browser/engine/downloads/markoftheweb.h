#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ostrivan {

// What Windows keeps beside a file that came from the internet, in its
// Zone.Identifier stream, as browsers there write it: Windows, SmartScreen
// and Office then warn before running the file or open it protected.
// source: where the file came from; referrer: the page that started it.
// Only web addresses are named (a data: or blob: download is "from the
// internet", as Chrome writes it), never a user name or password.
QByteArray zoneIdentifier(const QUrl &source, const QUrl &referrer);

// Writes zoneIdentifier() beside the downloaded file at path, on Windows;
// elsewhere there is no such stream and nothing is written. Whether it was
// written.
bool markAsDownloaded(const QString &path, const QUrl &source, const QUrl &referrer);

} // namespace ostrivan
