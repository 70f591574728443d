// The cache of verified ID tokens: a token is asked of the directory once until its expiry,
// and never kept when the directory refuses it or its expiry cannot be read.
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/database/caller_cache.hpp"

namespace hs::server {
namespace {

std::int64_t now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A JWT-shaped token whose payload carries this expiry; the signature part is made up.
std::string tokenExpiring(std::int64_t exp, const std::string& tag = "") {
    std::string payload = R"({"sub":"u","social_id":"1","exp":)" + std::to_string(exp) + "}";
    std::string encoded(
        sodium_base64_ENCODED_LEN(payload.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(),
                      reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    encoded.resize(encoded.find('\0'));
    return "eyJhbGciOiJIUzI1NiJ9." + encoded + ".sig" + tag;
}

class CountingDirectory : public CallerDirectory {
public:
    std::optional<Caller> verify(std::string_view token) const override {
        ++asked;
        if (token.ends_with("refused")) return std::nullopt;
        return Caller{"u", "1"};
    }
    void areFriends(const std::string&, const std::string&, std::function<void(bool)>) override {}
    mutable std::atomic<int> asked{0};
};

TEST(CallerCache, AsksTheDirectoryOnceUntilTheTokenExpiresAndKeepsNoRefusal) {
    CountingDirectory directory;
    CallerCache cache(directory);
    std::string live = tokenExpiring(now() + 60);
    ASSERT_EQ(CallerCache::expiryOf(live), now() + 60);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.verify(live)->socialId, "1");
    EXPECT_EQ(directory.asked, 1);

    directory.asked = 0;
    for (const std::string& token : {tokenExpiring(now() + 60, "refused"), tokenExpiring(now() - 1),
                                     std::string("opaque"), std::string("a.%%%.b")}) {
        cache.verify(token);
        cache.verify(token);
    }
    EXPECT_EQ(directory.asked, 8) << "a refused, expired or unreadable token was kept";

    std::string brief = tokenExpiring(now() + 1);
    cache.verify(brief);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    directory.asked = 0;
    cache.verify(brief);
    EXPECT_EQ(directory.asked, 1) << "an expired token was still answered from the cache";
}

}  // namespace
}  // namespace hs::server
