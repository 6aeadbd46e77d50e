#pragma once

#include <QString>
#include <QStringList>

namespace ostrivan {

// The languages the engine tells pages the till speaks (navigator.language
// and navigator.languages, Intl's default locale, Accept-Language), built
// from a list of preferred languages as Chrome builds its own: scripts
// dropped (de-Latn-DE is de-DE), each regional language followed by its
// language unless that comes later (de-DE, de), and English last where the
// list has none. Entries that are no language ("C") are left out.
QStringList webLanguages(const QStringList &preferred);

// The Accept-Language header Chrome sends for those languages, each after
// the first with a tenth less weight: "de-DE,de;q=0.9,en-US;q=0.8,en;q=0.7".
QString acceptLanguageHeader(const QStringList &languages);

// The till's languages: the business's, when its build names them
// (comma-separated), otherwise the user's as the system reports them.
QStringList tillLanguages(const QString &fixedAtBuild);

// Has the engine speak `language` to pages (Chromium's --lang: what
// navigator.language says, Intl's default locale, the engine's own error
// pages), unless its flags already name a language. Must run before the
// engine starts.
void useWebLanguage(const QString &language);

} // namespace ostrivan
