/*
 * Turns what the print server says of one job into the map a page reads. The job-state number
 * becomes a word, and that word, through isFinalJobState, decides whether a stopped queue still
 * concerns the job.
 */
#include "jobattributes.h"

#include <QStringList>

namespace ostrivan {

namespace {

// job-state
QString jobStateWord(int state)
{
    switch (state) {
    case 3: // pending
    case 4: // pending-held
        return QStringLiteral("pending");
    case 5: // processing
    case 6: // processing-stopped
        return QStringLiteral("processing");
    case 7:
        return QStringLiteral("canceled");
    case 8:
        return QStringLiteral("aborted");
    case 9:
        return QStringLiteral("completed");
    default:
        return {};
    }
}

} // namespace

QVariantMap webJobAttributes(const IppAttributes &job, bool printerStopped)
{
    QVariantMap web;
    const QString state = jobStateWord(ipp::first(job, QStringLiteral("job-state")).toInt());
    // A state number outside 3 to 9 leaves jobState out, and since an empty word is not final, a
    // stopped queue is still reported below.
    if (!state.isEmpty())
        web.insert(QStringLiteral("jobState"), state);
    QStringList reasons;
    for (const QVariant &reason : ipp::values(job, QStringLiteral("job-state-reasons"))) {
        if (!reasons.contains(reason.toString()))
            reasons.append(reason.toString());
    }
    // This comes before "none" is dropped, so a pending job with only "none" on a stopped queue
    // ends with just "printer-stopped".
    if (printerStopped && !isFinalJobState(state) && !reasons.contains(QStringLiteral("printer-stopped")))
        reasons.append(QStringLiteral("printer-stopped"));
    if (reasons.size() > 1)
        reasons.removeAll(QStringLiteral("none"));
    // The page gets at least one reason.
    if (reasons.isEmpty())
        reasons.append(QStringLiteral("none"));
    web.insert(QStringLiteral("jobStateReasons"), reasons);
    web.insert(
        QStringLiteral("jobPagesCompleted"), ipp::first(job, QStringLiteral("job-impressions-completed")).toInt());
    return web;
}

bool isFinalJobState(const QString &jobState)
{
    return jobState == u"completed" || jobState == u"canceled" || jobState == u"aborted";
}

} // namespace ostrivan
