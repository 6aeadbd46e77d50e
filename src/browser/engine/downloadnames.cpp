#include "downloadnames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ostrivan {

QString safeDownloadName(const QString &suggested)
{
    QString name = QFileInfo(QString(suggested).replace(u'\\', u'/')).fileName();
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f\\x7f<>:\"|?*]"));
    name.replace(unsafe, QStringLiteral("_"));
    // Leading dots would hide the file; trailing dots and spaces vanish on Windows.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    name = name.trimmed();
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"), QRegularExpression::CaseInsensitiveOption);
    if (name.isEmpty() || reserved.match(name).hasMatch())
        name = QStringLiteral("download") + (name.isEmpty() ? QString() : u'-' + name);
    return name;
}

QString uniqueDownloadPath(const QString &dir, const QString &name, const QString &partialSuffix)
{
    const QFileInfo info(name);
    const QString completeSuffix = info.completeSuffix();
    const QString base = completeSuffix.isEmpty() ? name : name.chopped(completeSuffix.size() + 1);
    const QDir folder(dir);
    for (int n = 0;; ++n) {
        QString candidate = n == 0 ? name : QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!completeSuffix.isEmpty() && n > 0)
            candidate += u'.' + completeSuffix;
        const QString path = folder.filePath(candidate);
        if (!QFileInfo::exists(path) && (partialSuffix.isEmpty() || !QFileInfo::exists(path + partialSuffix)))
            return path;
    }
}

} // namespace ostrivan
