/*
 * Stops main frame requests that a document without powers started and no page has claimed, and
 * passes the others to the next interceptor. WebPage::acceptNavigationRequest makes the claim as
 * it lets a main frame go to an address, so the claim must come before the request does.
 */
#include "profilerequests.h"

#include "logging.h"
#include "navigation/trustedorigins.h"
#include "refusallog.h"

namespace ostrivan {

ProfileRequests::ProfileRequests(const TrustedOrigins *trusted, QWebEngineUrlRequestInterceptor *next, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_trusted(trusted)
    , m_next(next)
{
}

ProfileRequests::~ProfileRequests() = default;

void ProfileRequests::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        // Every request takes its page's claim, so that none is left for
        // another's request to the same address.
        const bool claimed = m_claims.take(info.requestUrl());
        const QUrl initiator = info.initiator();
        // A request with no initiator passes even when unclaimed.
        if (!claimed && !initiator.isEmpty() && !m_trusted->hasPowers(initiator)) {
            const QString asking = TrustedOrigins::originOf(initiator);
            refusalLog().note(QtInfoMsg, lcPage, QStringLiteral("unclaimed ") + asking,
                QStringLiteral("Refused a window's request for %1 from a frame of %2: no page of the program had the "
                               "window yet")
                    .arg(TrustedOrigins::originOf(info.requestUrl()), asking),
                QStringLiteral("refused requests of windows from frames of %1").arg(asking));
            info.block(true);
            return;
        }
    }
    // A QPointer reads as null once its interceptor is destroyed; the request then goes on without
    // it.
    if (m_next)
        m_next->interceptRequest(info);
}

} // namespace ostrivan
