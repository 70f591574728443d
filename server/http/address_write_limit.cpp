#include "server/http/address_write_limit.hpp"

#include "server/core/log.hpp"

namespace hs::server {

namespace {

constexpr std::size_t kSweepAbove = 4096;  // addresses kept before full buckets are forgotten

}  // namespace

AddressWriteLimit::AddressWriteLimit(std::string service, double perMinute, Metrics& metrics)
    : service_(std::move(service)),
      perMinute_(perMinute),
      refused_(metrics.counter("storage_writes_refused_total",
                               "Writes without an account refused: the address spent its share",
                               {{"service", service_}})),
      log_(serviceLog(service_)) {}

std::optional<Response> AddressWriteLimit::refusal(const Request& request, Clock::time_point now) {
    {
        std::lock_guard lock(mutex_);
        const double window = 60.0 / perMinute_;  // seconds for one write to come back
        if (buckets_.size() > kSweepAbove)
            std::erase_if(buckets_, [&](const auto& entry) {
                return std::chrono::duration<double>(now - entry.second.lastUsed).count() >
                       60.0 + window;
            });
        auto [it, added] = buckets_.try_emplace(
            request.remote, Bucket{relay::RateLimiter(perMinute_ / 60.0, perMinute_, now), now});
        it->second.lastUsed = now;
        if (it->second.limiter.take(now)) return std::nullopt;
    }
    refused_.add();
    log_.warn("{}: writes from {} over the {} a minute one address may make, refused", service_,
              request.remote, perMinute_);
    Response refused = Response::error(
        429, "too_many_writes",
        "at most " + fmt::format("{}", perMinute_) + " writes a minute from one address");
    refused.headers.emplace_back("Retry-After", "1");
    return refused;
}

}  // namespace hs::server
