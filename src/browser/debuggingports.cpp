#include "debuggingports.h"

#include "engineflags.h"

namespace ostrivan {

namespace {

// Any argument that names a remote-debugging switch, however it is written:
// with any dashes or slashes in front and in any case, so that none slips
// past on any platform's reading.
bool isRemoteDebugging(const QString &argument)
{
    qsizetype start = 0;
    while (start < argument.size() && (argument.at(start) == u'-' || argument.at(start) == u'/'))
        ++start;
    return argument.mid(start).startsWith(u"remote-debugging", Qt::CaseInsensitive);
}

} // namespace

QByteArray withoutRemoteDebugging(const QByteArray &flags)
{
    EngineFlags parsed = EngineFlags::parse(flags);
    parsed.removeArguments(isRemoteDebugging);
    return parsed.text();
}

void closeDebuggingPorts()
{
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    EngineFlags flags = EngineFlags::fromEnvironment();
    if (flags.removeArguments(isRemoteDebugging))
        flags.toEnvironment();
}

} // namespace ostrivan
