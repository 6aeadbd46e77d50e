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
    const auto found = m_refusals.find(key);
    if (found != m_refusals.end()) {
        ++found->count;
        return;
    }
    write(type, category, line);
    m_refusals.insert(key, {.type = type, .category = category, .repeated = repeated, .count = 0});
    if (!m_minute.isActive())
        m_minute.start();
}

void RefusalLog::flush()
{
    for (auto it = m_refusals.begin(); it != m_refusals.end();) {
        if (it->count == 0) {
            it = m_refusals.erase(it);
            continue;
        }
        // The count in English, as the program's log is: "1,497".
        write(it->type, it->category,
            QStringLiteral("... %1 more %2 in the last minute")
                .arg(QLocale(QLocale::English).toString(it->count), it->repeated));
        it->count = 0;
        ++it;
    }
    if (m_refusals.isEmpty())
        m_minute.stop();
}

RefusalLog &refusalLog()
{
    // The application's: it goes before the application does.
    static QPointer<RefusalLog> log;
    if (!log)
        log = new RefusalLog(QCoreApplication::instance());
    return *log;
}

} // namespace ostrivan
