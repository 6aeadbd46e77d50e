#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QUrl>

#include <chrono>
#include <utility>

namespace ostrivan {

// The main-frame navigations that one of the program's pages was asked
// about and let through, for the requests they make. The engine makes a
// page's new window, and may start the window's first request, before the
// program has the window: that request reaches no page's checks, and has no
// claim here.
class MainFrameClaims
{
public:
    explicit MainFrameClaims(std::chrono::milliseconds lasts = std::chrono::seconds(10));

    // A page let a navigation of its main frame to url go ahead.
    void claim(const QUrl &url);
    // Whether a page let the request for url go ahead a moment ago; the
    // claim is used up.
    bool take(const QUrl &url);

private:
    std::chrono::milliseconds m_lasts;
    // Oldest first, and few: a page's navigations ask one at a time.
    QList<std::pair<QUrl, QDeadlineTimer>> m_claims;
};

} // namespace ostrivan
