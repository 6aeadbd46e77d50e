#include "retrypolicy.h"

#include <algorithm>
#include <array>

namespace ostrivan {

namespace {

using namespace std::chrono_literals;

constexpr std::array kFirstDelays = {1s, 2s, 5s};
constexpr auto kSteadyDelay = 10s;
constexpr auto kSteadyFor = 10min;
constexpr auto kLongOutageDelay = 1min;
// A Retry-After is taken as the server means it, but never shorter than
// the first try's delay nor longer than an hour.
constexpr auto kLongestRetryAfter = 1h;

} // namespace

bool shouldRetry(const LoadFailure &failure)
{
    if (failure.formSubmission)
        return false;
    switch (failure.kind) {
    case LoadFailure::Kind::Network:
        return true;
    case LoadFailure::Kind::HttpStatus:
        return failure.httpStatus == 502 || failure.httpStatus == 503 || failure.httpStatus == 504;
    case LoadFailure::Kind::Certificate:
    case LoadFailure::Kind::Other:
        break;
    }
    return false;
}

std::chrono::milliseconds retryDelay(
    int failedTries, std::chrono::milliseconds sinceFirstFailure, std::optional<std::chrono::seconds> retryAfter)
{
    if (retryAfter)
        return std::clamp<std::chrono::milliseconds>(*retryAfter, kFirstDelays.front(), kLongestRetryAfter);
    if (failedTries >= 1 && failedTries <= int(kFirstDelays.size()))
        return kFirstDelays.at(std::size_t(failedTries - 1));
    if (sinceFirstFailure < kSteadyFor)
        return kSteadyDelay;
    return kLongOutageDelay;
}

} // namespace ostrivan
