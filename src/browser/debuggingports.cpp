#include "debuggingports.h"

#include <QByteArrayList>

#include <utility>

namespace ostrivan {

namespace {

// The engine's flags split as its command line would be: at white space
// outside double quotes.
QByteArrayList splitFlags(const QByteArray &flags)
{
    QByteArrayList parts;
    QByteArray current;
    bool quoted = false;
    for (const char c : flags) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (!current.isEmpty())
                parts.append(std::exchange(current, {}));
            continue;
        }
        current.append(c);
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

bool isRemoteDebugging(QByteArray flag)
{
    while (flag.startsWith('"'))
        flag.remove(0, 1);
    // Chromium takes "--name", "-name" and, on Windows, "/name".
    while (flag.startsWith('-') || flag.startsWith('/'))
        flag.remove(0, 1);
    return flag.toLower().startsWith("remote-debugging");
}

} // namespace

QByteArray withoutRemoteDebugging(const QByteArray &flags)
{
    QByteArrayList kept;
    for (const QByteArray &flag : splitFlags(flags)) {
        if (!isRemoteDebugging(flag))
            kept.append(flag);
    }
    return kept.join(' ');
}

void closeDebuggingPorts()
{
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    if (qEnvironmentVariableIsSet(kFlags)) {
        const QByteArray flags = qgetenv(kFlags);
        const QByteArray kept = withoutRemoteDebugging(flags);
        if (kept != flags)
            qputenv(kFlags, kept);
    }
}

} // namespace ostrivan
