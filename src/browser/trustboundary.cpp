#include "trustboundary.h"

#include "engineflags.h"
#include "logging.h"

#include <QRegularExpression>

#include <array>

namespace ostrivan {

namespace {

using namespace Qt::StringLiterals;

constexpr char kRemoteDebuggingVariable[] = "QTWEBENGINE_REMOTE_DEBUGGING";
constexpr char kDisableSandboxVariable[] = "QTWEBENGINE_DISABLE_SANDBOX";

// Switches removed whole, by name.
constexpr std::array kWeakeningSwitches = {
    "allow-insecure-localhost", // any certificate for localhost
    "allow-running-insecure-content", // http scripts and frames in https pages
    "allow-file-access-from-files", "allow-universal-access-from-files", "disable-web-security",
    "single-process", // every page in one process: no site isolation
    "unsafely-treat-insecure-origin-as-secure",
    "user-data-dir", // another profile than the till's
};
// ... and families of them, by the start of their name.
constexpr std::array kWeakeningFamilies = {
    "remote-debugging-", // a DevTools port or pipe
    "ignore-certificate-errors", // any certificate, or any with given keys
    "disable-site-isolation-", // -trials, -for-policy
};

// Features whose turning off turns site isolation off.
constexpr std::array kIsolationFeatures = {"IsolateOrigins", "site-per-process", "SitePerProcess"};

// V8 flags that would give pages the collector (see withinTrustBoundary):
// gc() itself, or %CollectGarbage() in V8's own syntax.
constexpr std::array kScriptEngineFlags = {"expose-gc", "expose-gc-as", "allow-natives-syntax"};

// A switch's name as every platform's reading could take it: without the
// dashes or slashes in front, in lower case.
// Whether the switch turns the engine's sandbox, or a part of it, off:
// --no-sandbox, --disable-setuid-sandbox, --disable-gpu-sandbox and the
// like. The one way to turn it off is Qt's own QTWEBENGINE_DISABLE_SANDBOX,
// which the engine needs as root, and which the program says aloud.
bool opensSandbox(const QString &name)
{
    return name.contains(QLatin1StringView("sandbox"))
        && (name.startsWith(QLatin1StringView("no-")) || name.startsWith(QLatin1StringView("disable-")));
}

QString bareName(const QString &argument)
{
    qsizetype start = 0;
    while (start < argument.size() && (argument.at(start) == u'-' || argument.at(start) == u'/'))
        ++start;
    return argument.mid(start).section(u'=', 0, 0).toLower();
}

bool isWeakening(const QString &argument)
{
    const QString name = bareName(argument);
    if (name.isEmpty() || name.size() == argument.size())
        return false;
    for (const char *weakening : kWeakeningSwitches) {
        if (name == QLatin1StringView(weakening))
            return true;
    }
    for (const char *family : kWeakeningFamilies) {
        if (name.startsWith(QLatin1StringView(family)))
            return true;
    }
    return opensSandbox(name);
}

} // namespace

BoundedFlags withinTrustBoundary(const QByteArray &flags)
{
    EngineFlags parsed = EngineFlags::parse(flags);
    BoundedFlags bounded;
    const auto note = [&bounded](const QString &name) {
        if (!bounded.removed.contains(name))
            bounded.removed.append(name);
    };
    // Whole arguments, switches or not: Chromium reads "-name" and, on
    // Windows, "/name" too, and no reading must let one slip past.
    parsed.removeArguments([&note](const QString &argument) {
        if (!isWeakening(argument))
            return false;
        note(bareName(argument));
        return true;
    });

    // Values inside lists (features "A,B", script engine flags "--a --b"):
    // Chromium keeps the last of each switch, which is the one rewritten.
    const auto rewrite
        = [&parsed, &note](const QString &name, const QRegularExpression &separator, QChar joiner, auto matches) {
              const std::optional<QString> value = parsed.switchValue(name);
              if (!value)
                  return;
              QStringList values = value->split(separator, Qt::SkipEmptyParts);
              if (values.removeIf(matches) == 0)
                  return;
              note(name);
              parsed.removeSwitches([&name](const QString &found) { return found == name; });
              if (!values.isEmpty())
                  parsed.appendSwitch(name, values.join(joiner));
          };
    rewrite(u"disable-features"_s, QRegularExpression(u","_s), u',', [](const QString &feature) {
        for (const char *isolation : kIsolationFeatures) {
            if (feature.trimmed().compare(QLatin1StringView(isolation), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    });
    // V8 splits its flags at any white space, tabs too.
    rewrite(u"js-flags"_s, QRegularExpression(u"\\s+"_s), u' ', [](const QString &flag) {
        // V8 reads its flags with dashes and underscores alike.
        const QString name = bareName(flag).replace(u'_', u'-');
        for (const char *exposing : kScriptEngineFlags) {
            if (name == QLatin1StringView(exposing))
                return true;
        }
        return false;
    });
    bounded.flags = parsed.text();
    return bounded;
}

void keepTrustBoundary()
{
    // Needed as root, where the engine does not start with its sandbox,
    // and nowhere else: whoever looks after the till must see it.
    if (qEnvironmentVariableIsSet(kDisableSandboxVariable)) {
        qCWarning(lcEngine, "The engine's sandbox is off (%s is set): the pages run without its protection",
            kDisableSandboxVariable);
    }
    if (qEnvironmentVariableIsSet(kRemoteDebuggingVariable)) {
        qunsetenv(kRemoteDebuggingVariable);
        qCWarning(lcEngine, "Ignored %s: no DevTools port is opened on a till", kRemoteDebuggingVariable);
    }
    const BoundedFlags bounded = withinTrustBoundary(EngineFlags::fromEnvironment().text());
    if (bounded.removed.isEmpty())
        return;
    EngineFlags::parse(bounded.flags).toEnvironment();
    for (const QString &name : bounded.removed)
        qCWarning(lcEngine, "Ignored the engine switch --%ls: it would widen what the till's pages may reach",
            qUtf16Printable(name));
}

} // namespace ostrivan
