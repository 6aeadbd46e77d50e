#include "downloadnames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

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

QString uniqueDownloadPath(
    const QString &dir, const QString &name, const QString &partialSuffix, const QSet<QString> &reserved)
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
        if (!reserved.contains(path) && !QFileInfo::exists(path)
            && (partialSuffix.isEmpty() || !QFileInfo::exists(path + partialSuffix)))
            return path;
    }
}

bool mayRunCode(const QString &fileName)
{
    // Windows runs or installs these on a double click, and desktops on
    // Linux run some of them too; the list errs towards caution.
    static const QSet<QString> kRunnable = [] {
        const QStringList suffixes = QStringLiteral(
            // Programs and libraries
            "exe com scr pif cpl dll ocx sys drv efi appimage run bin elf so jar jnlp app xbap "
            // Scripts
            "bat cmd ps1 psm1 psd1 ps1xml psc1 vbs vbe js jse mjs wsf wsh wsc hta sct sh bash zsh csh ksh "
            "command py pyw pl rb php lua tcl applescript scpt msh action workflow "
            // Installers and packages
            "msi msp mst msix msixbundle appx appxbundle application appref-ms vsix deb rpm snap flatpak "
            "flatpakref pkg mpkg dmg apk crx xpi "
            // Shortcuts, settings, disk images and documents that run things
            "lnk url website desktop scf shs inf ins isp reg msc gadget library-ms searchconnector-ms "
            "settingcontent-ms chm hlp mde ade adp accde mda xll iso img vhd vhdx diagcab cab ppkg theme "
            "themepack")
                                         .split(u' ');
        return QSet<QString>(suffixes.cbegin(), suffixes.cend());
    }();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix.isEmpty() || kRunnable.contains(suffix);
}

} // namespace ostrivan
