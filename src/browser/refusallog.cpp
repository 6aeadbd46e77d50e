/*
 * Thins out repeated log lines by key. The first refusal with a key is written at once and
 * remembered in m_refusals; later ones only raise its count. A timer calls flush(), which writes
 * the counts and runs only while something is remembered.
 */
#include "refusallog.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <chrono>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

constexpr auto kCountedFor = 1min;

void write(QtMsgType type, RefusalLog::Category category, const QString &line)
{
    if (type == QtWarningMsg)
        qCWarning(category, "%ls", qUtf16Printable(line));
    else
        qCInfo(category, "%ls", qUtf16Printable(line));
}

} // namespace

RefusalLog::RefusalLog(QObject *parent)
    : QObject(parent)
{
    m_minute.setInterval(kCountedFor);
    connect(&m_minute, &QTimer::timeout, this, &RefusalLog::flush);
}

RefusalLog::~RefusalLog() = default;

void RefusalLog::note(
    QtMsgType type, Category category, const QString &key, const QString &line, const QString &repeated)
{
    // The key alone decides what is the same: a repeat's own type, category and text are ignored,
    // and the first one's are used.
    for (Repeats &refusal : m_refusals) {
        if (refusal.key == key) {
            ++refusal.count;
            return;
        }
    }
    write(type, category, line);
    // The count starts at 0 because the line just written is not one of the "more".
    m_refusals.append({.key = key, .type = type, .category = category, .repeated = repeated, .count = 0});
    if (!m_minute.isActive())
        m_minute.start();
}

void RefusalLog::flush()
{
    // Must come before the counts are reset below. A refusal followed by 1,497 repeats is reported
    // and kept at 0; if the next minute is quiet, it is dropped here.
    m_refusals.removeIf([](const Repeats &refusal) { return refusal.count == 0; });
    for (Repeats &refusal : m_refusals) {
        // The count in English, as the program's log is: "1,497".
        write(refusal.type, refusal.category,
            QStringLiteral("... %1 more %2 in the last minute")
                .arg(QLocale(QLocale::English).toString(refusal.count), refusal.repeated));
        refusal.count = 0;
    }
    if (m_refusals.isEmpty())
        m_minute.stop();
}

RefusalLog &refusalLog()
{
    // The application's: it goes before the application does.
    static QPointer<RefusalLog> log;
    // The pointer clears itself when the application deletes the log.
    if (!log)
        log = new RefusalLog(QCoreApplication::instance());
    return *log;
}

} // namespace ostrivan
