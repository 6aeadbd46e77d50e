#include "scriptheap.h"

#include "engineflags.h"

namespace ostrivan {

namespace {
const QString kScriptFlags = QStringLiteral("js-flags");
const QString kExposeCollector = QStringLiteral("--expose-gc");
} // namespace

QByteArray withGarbageCollectionExposed(const QByteArray &flags)
{
    EngineFlags parsed = EngineFlags::parse(flags);
    const QString scriptFlags = parsed.switchValue(kScriptFlags).value_or(QString());
    // V8 reads its flags with dashes and underscores alike.
    if (QString(scriptFlags).replace(u'_', u'-').split(u' ', Qt::SkipEmptyParts).contains(kExposeCollector))
        return flags;
    parsed.removeSwitches([](const QString &name) { return name == kScriptFlags; });
    parsed.appendSwitch(kScriptFlags, QString(scriptFlags + u' ' + kExposeCollector).trimmed());
    return parsed.text();
}

void exposeGarbageCollection()
{
    constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    qputenv(kFlags, withGarbageCollectionExposed(qgetenv(kFlags)));
}

} // namespace ostrivan
