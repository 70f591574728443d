// The [accounts] and [auth] tables of server.toml: every setting lands where it belongs, and a
// bad one stops the start with a message that names it.
#include <gtest/gtest.h>

#include "server/web/web_config.hpp"

namespace hs::server {
namespace {

// Parses TOML text given inline and checks the settings that readWebSettings makes of it, so no
// config file or running server is needed. The single test has three stages: a full text compared
// field by field, an empty text for the defaults, and a table of texts holding one bad value
// apiece. The returned bool says whether the text was accepted, and error carries the message when
// it was not.
bool read(const std::string& text, WebSettings& settings, std::string& error) {
    return readWebSettings(toml::parse(text), settings, error);
}

TEST(AccountsSettings, AreReadWhereTheyBelongAndBadOnesAreNamed) {
    WebSettings settings;
    std::string error;
    ASSERT_TRUE(read(R"(
        [accounts]
        sign_up = false
        access_token_seconds = 600
        hash_ops_limit = 3
        hash_memory_kib = 4096
        login_attempts_per_account = 4
        login_attempts_per_address = 9
        login_window_seconds = 30
        friends_page = 20
        max_friends_page = 40
        workers = 3
        public_url = "https://play.example.com/"
        [auth]
        id_token_seconds = 120
        refresh_token_seconds = 7200)",
                     settings, error))
        << error;
    const AccountsSettings& a = settings.accounts;
    EXPECT_EQ(a.signUp, false);
    EXPECT_EQ(a.accessTokenSeconds, 600);
    EXPECT_EQ(a.passwordCost.opsLimit, 3u);
    EXPECT_EQ(a.passwordCost.memoryKiB, 4096u);
    // The two limits get different numbers, 4 and 9, so a reader that swapped them would fail
    // here.
    EXPECT_EQ(a.loginLimits.accountAttempts, 4);
    EXPECT_EQ(a.loginLimits.addressAttempts, 9);
    EXPECT_EQ(a.loginLimits.windowSeconds, 30);
    EXPECT_EQ(a.friendsPage, 20);
    EXPECT_EQ(a.maxFriendsPage, 40);
    // The worker count comes from [accounts] too, but lands in WebSettings itself, not in its
    // accounts member.
    EXPECT_EQ(settings.accountWorkers, 3);
    EXPECT_EQ(a.publicUrl, "https://play.example.com/");
    EXPECT_EQ(settings.auth.idTokenSeconds, 120);
    EXPECT_EQ(settings.auth.refreshTokenSeconds, 7200);

    WebSettings defaults;
    ASSERT_TRUE(read("", defaults, error));
    EXPECT_FALSE(defaults.accounts.signUp) << "unset: decided by the bind address";

    const std::pair<std::string, std::string> bad[] = {
        {"[accounts]\nsign_up = \"yes\"", "[accounts] sign_up"},
        {"[accounts]\nhash_ops_limit = 0", "[accounts] hash_ops_limit"},
        {"[accounts]\nhash_memory_kib = 4", "[accounts] hash_memory_kib"},
        {"[accounts]\nlogin_attempts_per_account = 0", "[accounts] login_attempts_per_account"},
        {"[accounts]\nfriends_page = 600", "[accounts] friends_page"},
        {"[accounts]\npublic_url = \"ftp://x\"", "[accounts] public_url"},
        {"[accounts]\nworkers = 0", "[accounts] workers"},
        {"[auth]\nid_token_seconds = 0", "[auth] id_token_seconds"},
    };
    for (const auto& [text, named] : bad) {
        // Fresh settings and a cleared error keep one bad text from hiding the outcome of the
        // next.
        WebSettings s;
        error.clear();
        EXPECT_FALSE(read(text, s, error)) << text;
        // rfind with position 0 can match only at the very start, so 0 means the message begins
        // with the table and key.
        EXPECT_EQ(error.rfind(named, 0), 0u) << text << ": " << error;
    }
}

}  // namespace
}  // namespace hs::server
