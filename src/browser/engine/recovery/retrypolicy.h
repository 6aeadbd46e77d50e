#pragma once

#include <chrono>
#include <optional>

namespace ostrivan {

// When a page that did not load is tried again, by itself: the shop's
// router, Wi-Fi or server often comes up after the till, and a line drops
// during the day. Plain decisions; the engine glue applies them.

// How a main-frame load ended, as far as trying again goes.
struct LoadFailure
{
    enum class Kind {
        // No answer: the network, the name lookup, the connection.
        Network,
        // The server answered with an HTTP error status.
        HttpStatus,
        // The server's certificate was refused.
        Certificate,
        // Anything else (the load was stopped, the engine's own errors).
        Other,
    };
    Kind kind = Kind::Other;
    int httpStatus = 0;
    // The page sent a form: sent twice, a payment is made twice.
    bool formSubmission = false;
};

// What becomes of a load that failed.
enum class RetryVerdict {
    // Tried again by itself, on the schedule of retryDelay().
    Retry,
    // Would be tried again, but it sent a form: only staff send it again,
    // as Chrome asks before a form is sent a second time.
    AskToResend,
    // Left as it is: the page shows the error.
    GiveUp,
};

// Network failures and the shop's server saying it is down for a moment
// (502, 503, 504) are tried again, a form never; a refused certificate and
// any other error status are left.
RetryVerdict decideRetry(const LoadFailure &failure);

// How long to wait before the next try, given how many tries in a row have
// failed (1 after the first) and how long ago the first of them failed:
// soon at first (1 s, 2 s, 5 s), then every 10 s for ten minutes, then
// every minute. A server's Retry-After may only lengthen a wait, never past
// a minute: a server that says 0 to every till gets no more than the
// schedule, and a till gets back within a minute of its server.
std::chrono::milliseconds retryDelay(int failedTries, std::chrono::milliseconds sinceFirstFailure,
    std::optional<std::chrono::seconds> retryAfter = std::nullopt);

} // namespace ostrivan
