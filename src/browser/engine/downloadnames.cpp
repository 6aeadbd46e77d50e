#include "downloadnames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace ostrivan {

using namespace Qt::StringLiterals;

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
    static const QSet<QString> kRunnable = {
        // Programs and libraries
        u"exe"_s,
        u"com"_s,
        u"scr"_s,
        u"pif"_s,
        u"cpl"_s,
        u"dll"_s,
        u"ocx"_s,
        u"sys"_s,
        u"drv"_s,
        u"efi"_s,
        u"appimage"_s,
        u"run"_s,
        u"bin"_s,
        u"elf"_s,
        u"so"_s,
        u"jar"_s,
        u"jnlp"_s,
        u"app"_s,
        u"xbap"_s,
        // Scripts
        u"bat"_s,
        u"cmd"_s,
        u"ps1"_s,
        u"psm1"_s,
        u"psd1"_s,
        u"ps1xml"_s,
        u"psc1"_s,
        u"vbs"_s,
        u"vbe"_s,
        u"js"_s,
        u"jse"_s,
        u"mjs"_s,
        u"wsf"_s,
        u"wsh"_s,
        u"wsc"_s,
        u"hta"_s,
        u"sct"_s,
        u"sh"_s,
        u"bash"_s,
        u"zsh"_s,
        u"csh"_s,
        u"ksh"_s,
        u"command"_s,
        u"py"_s,
        u"pyw"_s,
        u"pl"_s,
        u"rb"_s,
        u"php"_s,
        u"lua"_s,
        u"tcl"_s,
        u"applescript"_s,
        u"scpt"_s,
        u"msh"_s,
        u"action"_s,
        u"workflow"_s,
        // Installers and packages
        u"msi"_s,
        u"msp"_s,
        u"mst"_s,
        u"msix"_s,
        u"msixbundle"_s,
        u"appx"_s,
        u"appxbundle"_s,
        u"application"_s,
        u"appref-ms"_s,
        u"vsix"_s,
        u"deb"_s,
        u"rpm"_s,
        u"snap"_s,
        u"flatpak"_s,
        u"flatpakref"_s,
        u"pkg"_s,
        u"mpkg"_s,
        u"dmg"_s,
        u"apk"_s,
        u"crx"_s,
        u"xpi"_s,
        // Shortcuts, settings and documents that run things
        u"lnk"_s,
        u"url"_s,
        u"website"_s,
        u"desktop"_s,
        u"scf"_s,
        u"shs"_s,
        u"inf"_s,
        u"ins"_s,
        u"isp"_s,
        u"reg"_s,
        u"msc"_s,
        u"gadget"_s,
        u"library-ms"_s,
        u"searchconnector-ms"_s,
        u"settingcontent-ms"_s,
        u"chm"_s,
        u"hlp"_s,
        u"mde"_s,
        u"ade"_s,
        u"adp"_s,
        u"accde"_s,
        u"mda"_s,
        u"ms-officecmd"_s,
        u"xll"_s,
        u"iso"_s,
        u"img"_s,
        u"vhd"_s,
        u"vhdx"_s,
        u"diagcab"_s,
        u"cab"_s,
        u"ppkg"_s,
        u"theme"_s,
        u"themepack"_s,
    };
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix.isEmpty() || kRunnable.contains(suffix);
}

} // namespace ostrivan
