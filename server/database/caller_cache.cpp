#include "server/database/caller_cache.hpp"

#include <sodium.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "server/http/json_body.hpp"

namespace hs::server {

namespace {

std::int64_t now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<std::int64_t> CallerCache::expiryOf(std::string_view token) {
    std::size_t first = token.find('.');
    std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view payload = token.substr(first + 1, second - first - 1);
    std::vector<unsigned char> bytes(payload.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), payload.data(), payload.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    auto claims =
        parseJsonBody(std::string_view(reinterpret_cast<const char*>(bytes.data()), length));
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer())
        return std::nullopt;
    return claims["exp"].get<std::int64_t>();
}

std::optional<Caller> CallerCache::verify(std::string_view token) {
    std::int64_t at = now();
    {
        std::lock_guard lock(mutex_);
        auto found = verified_.find(std::string(token));
        if (found != verified_.end()) {
            if (at < found->second.expires) return found->second.caller;
            verified_.erase(found);
        }
    }
    // Runs without the lock, so a slow check doesn't hold up other callers. Two threads may verify
    // the same token at once; emplace then keeps the first entry.
    auto caller = callers_.verify(token);
    if (!caller) return std::nullopt;
    if (auto expires = expiryOf(token); expires && at < *expires) {
        std::lock_guard lock(mutex_);
        if (verified_.size() >= capacity_) verified_.clear();  // rare: simply start afresh
        verified_.emplace(std::string(token), Entry{*caller, *expires});
    }
    return caller;
}

}  // namespace hs::server
