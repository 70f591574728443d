#pragma once
// What a caller without an account may make the server store, per peer address: `perMinute`
// writes on average, `perMinute` at once. Past it a write is answered 429 "too_many_writes",
// counted in storage_writes_refused_total{service} and logged (rate-limited). Addresses whose
// bucket is full again are forgotten once many are kept, so the table stays small too.
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/core/throttled_log.hpp"
#include "server/http/message.hpp"
#include "server/http/metrics.hpp"
#include "server/relay/rate_limiter.hpp"

namespace hs::server {

class AddressWriteLimit {
public:
    using Clock = relay::Clock;
    AddressWriteLimit(std::string service, double perMinute, Metrics& metrics);

    // The refusal when `request`'s address has spent its writes; nothing when it may write.
    std::optional<Response> refusal(const Request& request, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        relay::RateLimiter limiter;
        Clock::time_point lastUsed;
    };

    std::string service_;
    double perMinute_;
    Counter& refused_;
    ThrottledLog log_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace hs::server
