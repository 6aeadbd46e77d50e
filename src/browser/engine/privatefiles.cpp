#include "privatefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace ostrivan {

void keepFilesPrivate(const QStringList &folders)
{
#if defined(Q_OS_UNIX)
    // The engine writes the profile on threads of its own, long after this
    // call, so the mask is the only way to reach every file it creates.
    ::umask(S_IRWXG | S_IRWXO);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString &folder : folders) {
        if (!QDir().mkpath(folder))
            continue;
        QFile::setPermissions(folder, ownerOnly | QFile::ExeOwner);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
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
