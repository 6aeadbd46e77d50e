#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ostrivan {

// The folders the program keeps its user's things in: the lock and the
// requests of the one running program, and the engine's profile (cookies,
// storage) and cache, profileName's.
QStringList programFolders(const QString &profileName);

// Why the folder at path is not its user's to keep the session in: it is
// a link, another user owns it, or others may write to it (and leave or
// change what the engine reads). Nothing when it is the user's own, or is
// not there yet (the program makes it, for its user alone).
std::optional<QString> whyNotUsersOwn(const QString &path);

} // namespace ostrivan
