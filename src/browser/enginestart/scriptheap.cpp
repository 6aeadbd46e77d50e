/*
 * Merges V8 flags into the one js-flags switch of a flag string, comparing them by name so that a
 * value already set wins.
 */
#include "scriptheap.h"

#include "engineflags.h"

namespace ostrivan {

namespace {
const QString kScriptFlags = QStringLiteral("js-flags");

// V8 reads its flags with dashes and underscores alike; a flag's name is
// what comes before its value.
QString normalised(const QString &flag)
{
    // Cut before replacing, so --a_b=c_d gives --a-b.
    return flag.section(u'=', 0, 0).replace(u'_', u'-');
}
} // namespace

QByteArray withScriptEngineFlags(const QByteArray &flags, const QStringList &scriptFlags)
{
    EngineFlags parsed = EngineFlags::parse(flags);
    const QString already = parsed.switchValue(kScriptFlags).value_or(QString());
    QStringList merged = already.split(u' ', Qt::SkipEmptyParts);
    QStringList present;
    for (const QString &flag : std::as_const(merged))
        present.append(normalised(flag));
    bool added = false;
    for (const QString &flag : scriptFlags) {
        if (present.contains(normalised(flag)))
            continue;
        merged.append(flag);
        // Recorded too, so that a flag repeated within scriptFlags is added once, with its first
        // value.
        present.append(normalised(flag));
        added = true;
    }
    if (!added)
        return flags;
    // The merged list already holds the flags of the last js-flags switch, so every old one goes
    // before the new one is appended.
    parsed.removeSwitches([](const QString &name) { return name == kScriptFlags; });
    parsed.appendSwitch(kScriptFlags, merged.join(u' '));
    return parsed.text();
}

void useScriptEngineFlags(const QStringList &scriptFlags)
{
    constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    qputenv(kFlags, withScriptEngineFlags(qgetenv(kFlags), scriptFlags));
}

} // namespace ostrivan
