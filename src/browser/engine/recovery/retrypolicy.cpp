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
// The longest wait between two tries, whatever the server asks.
constexpr auto kLongestDelay = kLongOutageDelay;

// A failure that passes by itself: no network, or the shop's server down
// for a moment.
bool isPassing(const LoadFailure &failure)
{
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

std::chrono::milliseconds scheduled(int failedTries, std::chrono::milliseconds sinceFirstFailure)
{
    if (failedTries >= 1 && failedTries <= int(kFirstDelays.size()))
        return kFirstDelays.at(std::size_t(failedTries - 1));
    if (sinceFirstFailure < kSteadyFor)
        return kSteadyDelay;
    return kLongOutageDelay;
}

} // namespace

RetryVerdict decideRetry(const LoadFailure &failure)
{
    if (!isPassing(failure))
        return RetryVerdict::GiveUp;
    return failure.formSubmission ? RetryVerdict::AskToResend : RetryVerdict::Retry;
}

std::chrono::milliseconds retryDelay(
    int failedTries, std::chrono::milliseconds sinceFirstFailure, std::optional<std::chrono::seconds> retryAfter)
{
    const std::chrono::milliseconds delay = scheduled(failedTries, sinceFirstFailure);
    if (!retryAfter)
        return delay;
    return std::min<std::chrono::milliseconds>(std::max<std::chrono::milliseconds>(delay, *retryAfter), kLongestDelay);
}

} // namespace ostrivan
