#include "server/accounts/login_limiter.hpp"

#include <algorithm>
#include <cctype>

namespace hs::server {

namespace {

constexpr std::size_t kSweepAbove = 10000;
constexpr std::size_t kMaxKnown = 100000;
constexpr auto kKnownFor = std::chrono::hours(24 * 30);

std::string folded(const std::string& account) {
    std::string name = account;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace

bool LoginLimiter::take(Buckets& buckets, const std::string& key, int attempts,
                        Clock::time_point now) {
    auto window = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(limits_.windowSeconds));
    if (buckets.size() > kSweepAbove && now - lastSweep_ > window) {
        // A bucket untouched for a whole window is full again: the same as a new one.
        std::erase_if(buckets,
                      [&](const auto& entry) { return now - entry.second.lastUsed > window; });
        lastSweep_ = now;
    }
    auto it = buckets.find(key);
    if (it == buckets.end()) {
        // With 10 attempts in 60 seconds, one comes back every 6 seconds after the burst.
        relay::RateLimiter fresh(attempts / limits_.windowSeconds, attempts, now);
        it = buckets.emplace(key, Bucket{fresh, now}).first;
    }
    it->second.lastUsed = now;
    return it->second.limiter.take(now);
}

bool LoginLimiter::allow(const std::string& account, const std::string& address,
                         Clock::time_point now) {
    std::string name = folded(account);
    std::string own = name + '\n' + address;
    std::lock_guard lock(mutex_);
    bool byAddress = take(addresses_, address, limits_.addressAttempts, now);
    auto known = known_.find(own);
    bool isOwn = known != known_.end() && now - known->second < kKnownFor;
    bool byAccount = take(accounts_, isOwn ? own : name, limits_.accountAttempts, now);
    return byAddress && byAccount;
}

void LoginLimiter::signedIn(const std::string& account, const std::string& address,
                            Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (known_.size() >= kMaxKnown) {
        std::erase_if(known_, [&](const auto& entry) { return now - entry.second >= kKnownFor; });
        // Still full: the oldest memories go; their players are merely limited as strangers.
        if (known_.size() >= kMaxKnown) known_.clear();
    }
    known_[folded(account) + '\n' + address] = now;
}

}  // namespace hs::server
