#include "mainframeclaims.h"

#include <algorithm>

namespace ostrivan {

namespace {

// More than a page has under way; a claim never taken (a navigation the
// engine dropped) goes in time.
constexpr qsizetype kMostClaims = 64;

// The page is asked with the fragment; the request goes without it.
QUrl requested(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

} // namespace

MainFrameClaims::MainFrameClaims(std::chrono::milliseconds lasts)
    : m_lasts(lasts)
{
}

void MainFrameClaims::claim(const QUrl &url)
{
    m_claims.removeIf([](const auto &claim) { return claim.second.hasExpired(); });
    if (m_claims.size() >= kMostClaims)
        m_claims.removeFirst();
    m_claims.append({requested(url), QDeadlineTimer(m_lasts)});
}

bool MainFrameClaims::take(const QUrl &url)
{
    const QUrl wanted = requested(url);
    const auto found = std::find_if(m_claims.cbegin(), m_claims.cend(),
        [&wanted](const auto &claim) { return claim.first == wanted && !claim.second.hasExpired(); });
    if (found == m_claims.cend())
        return false;
    m_claims.erase(found);
    return true;
}

} // namespace ostrivan
