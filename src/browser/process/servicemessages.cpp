#include "servicemessages.h"

#include <QStringList>

#include <algorithm>

namespace ostrivan {

namespace {

// A socket's address holds 108 bytes: a path and its terminating zero, or
// the abstract namespace's zero and a name.
constexpr qsizetype kLongestSocketName = 107;

// The service manager reads a message of at most 4 KiB; a status this long
// fits in a line of `systemctl status` and far within the message.
constexpr qsizetype kLongestStatus = 400;

std::optional<quint64> decimal(const QByteArray &text)
{
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The status as one line of printable characters, shortened at a
// character's boundary.
QByteArray statusLine(const QString &status)
{
    QString line;
    line.reserve(status.size());
    for (const QChar c : status)
        line.append(c.category() == QChar::Other_Control ? QChar(u' ') : c);
    line = line.simplified();
    QByteArray text = line.toUtf8();
    if (text.size() <= kLongestStatus)
        return text;
    const QByteArray ellipsis = QStringLiteral("…").toUtf8();
    qsizetype end = kLongestStatus - ellipsis.size();
    // Back to the first byte of a UTF-8 sequence.
    while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
        --end;
    return text.left(end) + ellipsis;
}

} // namespace

std::optional<NotifyAddress> notifyAddress(const QByteArray &variable)
{
    if (variable.startsWith('@')) {
        const QByteArray name = variable.mid(1);
        if (name.isEmpty() || name.size() > kLongestSocketName)
            return std::nullopt;
        return NotifyAddress {.name = name, .abstract = true};
    }
    if (!variable.startsWith('/') || variable.size() > kLongestSocketName || variable.contains('\0'))
        return std::nullopt;
    return NotifyAddress {.name = variable, .abstract = false};
}

std::optional<std::chrono::milliseconds> watchdogPingInterval(
    const QByteArray &watchdogUsec, const QByteArray &watchdogPid, qint64 self)
{
    const std::optional<quint64> usec = decimal(watchdogUsec);
    if (!usec || *usec == 0)
        return std::nullopt;
    // The watchdog is another process's, which inherited these.
    if (!watchdogPid.isEmpty()) {
        const std::optional<quint64> pid = decimal(watchdogPid);
        if (!pid || *pid != quint64(self))
            return std::nullopt;
    }
    using namespace std::chrono;
    return std::max(milliseconds(1), duration_cast<milliseconds>(microseconds(*usec / 2)));
}

QString tillStatus(const TillState &state)
{
    QStringList parts;
    parts.append(state.origin.isEmpty() ? QStringLiteral("Starting the browser") : u"Showing " + state.origin);
    if (state.siteFailing) {
        parts.append(state.siteHttpStatus != 0
                ? QStringLiteral("the site answers %1, trying again").arg(state.siteHttpStatus)
                : QStringLiteral("the site cannot be reached, trying again"));
    }
    if (state.pageHung)
        parts.append(QStringLiteral("the page is not responding"));
    if (!state.stoppedPrinters.isEmpty()) {
        QStringList quoted;
        for (const QString &printer : state.stoppedPrinters)
            quoted.append(u'"' + printer + u'"');
        parts.append(state.stoppedPrinters.size() == 1
                ? QStringLiteral("printer %1 is stopped, its prints wait there").arg(quoted.constFirst())
                : QStringLiteral("printers %1 are stopped, their prints wait there").arg(quoted.join(u", ")));
    }
    return parts.join(u"; ");
}

QByteArray notifyMessage(const QByteArrayList &assignments, const QString &status)
{
    QByteArrayList lines = assignments;
    if (const QByteArray line = statusLine(status); !line.isEmpty())
        lines.append("STATUS=" + line);
    return lines.join('\n');
}

} // namespace ostrivan
