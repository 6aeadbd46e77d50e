#pragma once

#include "navigation/mainframeclaims.h"

#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>

namespace ostrivan {

class TrustedOrigins;

// The profile's look at every request, before any page's own: a request of
// a main frame that a document without the till's powers asked for, and
// that no page of the program let through, is a window the engine made for
// a frame before the program had it, and is not sent (a frame's form, with
// the shop's cookie, into a new window). Then the next interceptor's turn.
class ProfileRequests final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    ProfileRequests(const TrustedOrigins *trusted, QWebEngineUrlRequestInterceptor *next, QObject *parent = nullptr);
    ~ProfileRequests() override;
    Q_DISABLE_COPY_MOVE(ProfileRequests)

    // What the pages let through, told by each page as it does.
    MainFrameClaims &claims() { return m_claims; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    const TrustedOrigins *m_trusted = nullptr;
    QPointer<QWebEngineUrlRequestInterceptor> m_next;
    MainFrameClaims m_claims;
};

} // namespace ostrivan
