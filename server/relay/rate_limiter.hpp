#pragma once
// A token bucket: `perSecond` messages on average, bursts up to `burst`.
#include <algorithm>
#include <chrono>

namespace hs::server::relay {

using Clock = std::chrono::steady_clock;

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst, Clock::time_point now)
        : perSecond_(perSecond), burst_(burst), tokens_(burst), last_(now) {}

    // Takes one token; false when the bucket is empty.
    bool take(Clock::time_point now) {
        double elapsed = std::chrono::duration<double>(now - last_).count();
        if (elapsed > 0) {
            tokens_ = std::min(burst_, tokens_ + elapsed * perSecond_);
            last_ = now;
        }
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

private:
    double perSecond_;
    double burst_;
    double tokens_;
    Clock::time_point last_;
};

}  // namespace hs::server::relay
