/*
 * Builds the list of folders that hold the user's state, and judges a single path by its own
 * metadata alone. The two functions share no state. The checks run from kind to owner to
 * permissions, and the first that fails gives the reason.
 */
#include "privatefolder.h"

#include <QFile>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrivan {

// Each parent comes before the folders inside it, so a walk in list order meets the outer folder
// first.
QStringList programFolders(const QString &profileName)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return {
        data,
        data + QStringLiteral("/ostrivan-requests"),
        data + QStringLiteral("/QtWebEngine"),
        data + QStringLiteral("/QtWebEngine/") + profileName,
        cache,
        cache + QStringLiteral("/QtWebEngine"),
        cache + QStringLiteral("/QtWebEngine/") + profileName,
    };
}

std::optional<QString> whyNotUsersOwn(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat status
    {
    };
    // lstat describes a link itself; stat would follow it, and the link test below could never
    // match.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a link").arg(path);
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    // Either bit is enough: mode 0775 is refused for its group write bit, 0755 passes.
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others may write to %1").arg(path);
    return std::nullopt;
#else
    // Windows: under the user's own %LOCALAPPDATA%, which only the user
    // (and the machine's administrators) may enter.
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

} // namespace ostrivan
