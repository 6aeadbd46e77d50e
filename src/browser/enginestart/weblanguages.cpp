/*
 * Turns an ordered list of locale tags into the languages and the Accept-Language value that a
 * browser sends. tillLanguages() picks the source, a fixed comma-separated list or else the
 * system's languages, and webLanguages() cleans, completes and deduplicates it.
 * acceptLanguageHeader() only formats the list it is given, in that order. useWebLanguage() stands
 * apart: it changes the engine's flags in the environment, so it has to run before the engine
 * reads them.
 */
#include "weblanguages.h"

#include "engineflags.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace ostrivan {

namespace {

// A language, an optional script and an optional region: the parts of a
// BCP 47 tag that browsers send.
const QRegularExpression kLanguageTag(QStringLiteral("^([a-z]{2,3})(?:-([a-z]{4}))?(?:-([a-z]{2}|[0-9]{3}))?$"),
    QRegularExpression::CaseInsensitiveOption);

// The tag as Chrome writes it, without its script: "de-DE", "zh-CN".
QString normalised(const QString &tag)
{
    const QRegularExpressionMatch match = kLanguageTag.match(QString(tag).replace(u'_', u'-'));
    // An entry such as "C" or "de_DE.UTF-8" does not match and comes back empty, which
    // webLanguages() skips.
    if (!match.hasMatch())
        return {};
    const QString language = match.captured(1).toLower();
    const QString region = match.captured(3).toUpper();
    return region.isEmpty() ? language : language + u'-' + region;
}

QString languageOf(const QString &tag)
{
    return tag.section(u'-', 0, 0);
}

} // namespace

QStringList webLanguages(const QStringList &preferred)
{
    QStringList tags;
    for (const QString &entry : preferred) {
        const QString tag = normalised(entry.trimmed());
        if (!tag.isEmpty() && !tags.contains(tag))
            tags.append(tag);
    }
    QStringList languages;
    // For de-DE, de-AT, fr the result is de-DE, de-AT, de, fr, en-US, en: de waits for the last
    // German form, and English is added as none was listed.
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString &tag = tags.at(i);
        languages.append(tag);
        const QString language = languageOf(tag);
        // The language itself after its last regional form, unless the list
        // names it anyway.
        const bool laterOfSameLanguage = std::any_of(tags.cbegin() + i + 1, tags.cend(),
            [&language](const QString &other) { return languageOf(other) == language; });
        if (language != tag && !laterOfSameLanguage && !tags.contains(language) && !languages.contains(language))
            languages.append(language);
    }
    const bool hasEnglish = std::any_of(
        languages.cbegin(), languages.cend(), [](const QString &tag) { return languageOf(tag) == u"en"; });
    if (!hasEnglish)
        languages << QStringLiteral("en-US") << QStringLiteral("en");
    return languages;
}

QString acceptLanguageHeader(const QStringList &languages)
{
    QStringList parts;
    int tenths = 10;
    for (const QString &language : languages) {
        // Four languages give de-DE,de;q=0.9,en-US;q=0.8,en;q=0.7. From the tenth on the weight
        // stays at 0.1, since a weight of 0 would mean that the language is not acceptable.
        parts.append(tenths == 10 ? language : QStringLiteral("%1;q=0.%2").arg(language).arg(tenths));
        tenths = std::max(tenths - 1, 1);
    }
    return parts.join(u',');
}

QStringList tillLanguages(const QString &fixedAtBuild)
{
    if (!fixedAtBuild.trimmed().isEmpty())
        return webLanguages(fixedAtBuild.split(u',', Qt::SkipEmptyParts));
    return webLanguages(QLocale::system().uiLanguages());
}

void useWebLanguage(const QString &language)
{
    EngineFlags flags = EngineFlags::fromEnvironment();
    // An empty language would be appended as a bare --lang, and a lang switch already in the
    // environment takes precedence.
    if (language.isEmpty() || flags.hasSwitch(QStringLiteral("lang")))
        return;
    flags.appendSwitch(QStringLiteral("lang"), language);
    flags.toEnvironment();
}

} // namespace ostrivan
