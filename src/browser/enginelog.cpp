/*
 * Maps the enabled levels of one logging category to Chromium's log switches. withEngineLog()
 * works on the flag text alone, and useEngineLog() feeds it the environment variable and stores
 * the result there.
 */
#include "enginelog.h"

#include "engineflags.h"
#include "logging.h"

#include <QStringList>

namespace ostrivan {

namespace {
// Chromium's severities: 0 information, 1 warnings, 2 errors, 3 fatal.
const QString kLevel = QStringLiteral("log-level");
} // namespace

QByteArray withEngineLog(const QByteArray &flags, EngineLog wanted)
{
    EngineFlags parsed = EngineFlags::parse(flags);
    static const QStringList chosen {
        kLevel, QStringLiteral("enable-logging"), QStringLiteral("disable-logging"), QStringLiteral("v")};
    // One of these switches is enough to hand back the caller's own bytes, not the parsed flags
    // joined again, so even the spacing stays as it was.
    for (const QString &name : chosen) {
        if (parsed.hasSwitch(name))
            return flags;
    }
    switch (wanted) {
    case EngineLog::Fatal:
        parsed.appendSwitch(kLevel, QStringLiteral("3"));
        break;
    case EngineLog::Errors:
        return flags;
    case EngineLog::Everything:
        // A release engine writes nothing below errors unless told to log.
        parsed.appendSwitch(QStringLiteral("enable-logging"), QString());
        parsed.appendSwitch(kLevel, QStringLiteral("0"));
        break;
    }
    return parsed.text();
}

void useEngineLog()
{
    constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    // Information is tested first: with both levels enabled the warning test would hold too, and
    // would choose Errors.
    const EngineLog wanted = lcChromium().isInfoEnabled() ? EngineLog::Everything
        : lcChromium().isWarningEnabled()                 ? EngineLog::Errors
                                                          : EngineLog::Fatal;
    qputenv(kFlags, withEngineLog(qgetenv(kFlags), wanted));
}

} // namespace ostrivan
