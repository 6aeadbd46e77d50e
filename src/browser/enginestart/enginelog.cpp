#include "enginelog.h"

#include "engineflags.h"
#include "logging.h"

#include <QStringList>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;
#endif

namespace ostrivan {

namespace {
// Chromium's severities: 0 information, 1 warnings, 2 errors, 3 fatal.
const QString kLevel = QStringLiteral("log-level");

// The script engine writes a warning about its own flags whenever a
// renderer runs it without its compiler, as the one showing a PDF does, and
// no log level governs it. The program's standard error (and so its
// processes') goes through grep, which drops that line and passes all else
// at once. The filter ignores the signals that end a session so that the
// last lines still get out; it ends when the last process writing to it
// does. Where it cannot start, the output stays as it is.
void dropScriptEngineWarnings()
{
#if defined(Q_OS_LINUX)
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
#if __GLIBC_PREREQ(2, 34)
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    char shell[] = "sh";
    char option[] = "-c";
    char script[] = "trap '' HUP INT TERM; exec >&2; "
                    "command -v grep >/dev/null && LC_ALL=C exec grep -a -v -x --line-buffered -e \"$0\"; exec cat";
    char warning[] = "Warning: disabling flag --[a-z_]* due to conflicting flags";
    char *arguments[] = {shell, option, script, warning, nullptr};
    pid_t filter = 0;
    const int spawned = posix_spawn(&filter, "/bin/sh", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (spawned == 0)
        ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
#endif
}
} // namespace

QByteArray withEngineLog(const QByteArray &flags, EngineLog wanted)
{
    EngineFlags parsed = EngineFlags::parse(flags);
    static const QStringList chosen {
        kLevel, QStringLiteral("enable-logging"), QStringLiteral("disable-logging"), QStringLiteral("v")};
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
    const EngineLog wanted = lcChromium().isInfoEnabled() ? EngineLog::Everything
        : lcChromium().isWarningEnabled()                 ? EngineLog::Errors
                                                          : EngineLog::Fatal;
    qputenv(kFlags, withEngineLog(qgetenv(kFlags), wanted));
    if (wanted == EngineLog::Fatal)
        dropScriptEngineWarnings();
}

} // namespace ostrivan
