#pragma once
// Verified ID tokens, kept until they expire, so that a client's every request does not pay
// for the signature check again: a token is the same text with the same verdict until its
// "exp" claim passes. Only tokens the directory has just accepted are kept, and only when
// their expiry can be read.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/database/caller.hpp"

namespace hs::server {

class CallerCache {
public:
    explicit CallerCache(const CallerDirectory& callers, std::size_t capacity = 10000)
        : callers_(callers), capacity_(capacity) {}

    std::optional<Caller> verify(std::string_view token);

    // The "exp" claim of a JWT, or nothing when it cannot be read.
    static std::optional<std::int64_t> expiryOf(std::string_view token);

private:
    struct Entry {
        Caller caller;
        std::int64_t expires;
    };
    const CallerDirectory& callers_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> verified_;
};

}  // namespace hs::server
