#include "privatefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace ostrivan {

void keepNewFilesPrivate()
{
#if defined(Q_OS_UNIX)
    ::umask(S_IRWXG | S_IRWXO);
#endif
}

void makeFilesPrivate(const QStringList &folders)
{
#if defined(Q_OS_UNIX)
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString &folder : folders) {
        if (!QDir().mkpath(folder))
            continue;
        QFile::setPermissions(folder, ownerOnly | QFile::ExeOwner);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // The engine may remove a file between the listing and the change:
            // that file needs nothing, and the failure is ignored.
            const QFileInfo entry = it.nextFileInfo();
            if (entry.isSymLink())
                continue;
            QFile::setPermissions(entry.filePath(), entry.isDir() ? ownerOnly | QFile::ExeOwner : ownerOnly);
        }
    }
#else
    Q_UNUSED(folders)
#endif
}

} // namespace ostrivan
