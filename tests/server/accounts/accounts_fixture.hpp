#pragma once
// The accounts and sign-in services on a running listener, with cheap password hashes and
// loose login limits unless a test sets its own, and the calls the game's clients make.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/accounts/new_account.hpp"
#include "server/http/percent.hpp"
#include "server/web/web_services.hpp"
#include "support/cluster.hpp"
#include "support/http_probe.hpp"
#include "support/scratch_dir.hpp"

namespace hs::server {

class AccountsFixture : public ::testing::Test {
protected:
    using json = nlohmann::json;

    AccountsFixture() {
        // Port 0 lets the system pick a free port, which start() reads back through port().
        settings.http.port = 0;
        settings.http.accessLog = false;
        settings.accounts.passwordCost = {1, 8};
        settings.accounts.loginLimits = {1000, 1000, 60};
    }
    ~AccountsFixture() override { stop(); }

    void start() {
        web = std::make_unique<WebServices>(settings, dataDir, metrics, redisAddress);
        std::string error;
        ASSERT_TRUE(web->start(error)) << error;
        probe = std::make_unique<test::HttpProbe>(web->port());
    }
    void stop() {
        if (web) web->stop();
        web.reset();
    }

    // Names and values are encoded before joining, so an "&" or "=" inside a value is not read as
    // a separator. A list of pairs, unlike a map, keeps the order given.
    static std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
        std::string out;
        for (const auto& [k, v] : fields)
            out += (out.empty() ? "" : "&") + percentEncode(k) + "=" + percentEncode(v);
        return out;
    }
    test::ProbeReply post(const std::string& target, const std::string& body,
                          const std::string& type = "application/x-www-form-urlencoded",
                          const std::map<std::string, std::string>& headers = {}) {
        return probe->request("POST", target, body, type, headers);
    }
    static std::map<std::string, std::string> bearer(const std::string& token) {
        return {{"Authorization", "Bearer " + token}};
    }
    // With exceptions turned off, a body that is not JSON gives a discarded value here instead of
    // throwing.
    static json parsed(const test::ProbeReply& reply) {
        return json::parse(reply.body, nullptr, false);
    }

    // Returns the new account's id.
    std::string signUp(const std::string& name, const std::string& password = "correct horse") {
        auto reply = post("/accounts", form({{"username", name},
                                             {"password", password},
                                             {"display_name", name + " Display"}}));
        EXPECT_EQ(reply.status, 201u) << reply.body;
        return parsed(reply).value("user_id", "");
    }
    test::ProbeReply login(const std::string& name, const std::string& password = "correct horse") {
        return post("/oauth/token",
                    form({{"grant_type", "password"}, {"username", name}, {"password", password}}));
    }
    // The access token of a good login.
    std::string accessToken(const std::string& name,
                            const std::string& password = "correct horse") {
        auto reply = login(name, password);
        EXPECT_EQ(reply.status, 200u) << reply.body;
        return parsed(reply).value("access_token", "");
    }
    json signIn(const std::string& accessToken) {
        auto reply =
            post("/auth/signin", json{{"access_token", accessToken}}.dump(), "application/json");
        EXPECT_EQ(reply.status, 200u) << reply.body;
        return parsed(reply);
    }
    test::ProbeReply get(const std::string& target, const std::string& token) {
        return probe->get(target, bearer(token));
    }
    void befriend(const std::string& a, const std::string& b) {
        web->stores().accounts().befriend(a, b);
    }
    // Keeps everything in a real redis-server of its own instead of the SQLite file.
    void useRedis() {
        redis = std::make_unique<test::RedisProcess>(std::filesystem::path(dataDir) / "redis");
        std::string error;
        redisAddress = RedisAddress::parse(redis->url(), error);
    }

    std::string dataDir = test::scratchDir("accounts");
    std::unique_ptr<test::RedisProcess> redis;
    std::optional<RedisAddress> redisAddress;
    WebSettings settings;
    Metrics metrics;
    std::unique_ptr<WebServices> web;
    std::unique_ptr<test::HttpProbe> probe;
};

// A fixture whose every case runs on both stores: the SQLite file and a real redis-server.
template <typename Base>
class OnEachStore : public Base, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->GetParam() == "redis") this->useRedis();
    }
};

#define HS_ON_EACH_STORE(Suite)                                                   \
    INSTANTIATE_TEST_SUITE_P(Stores, Suite, ::testing::Values("sqlite", "redis"), \
                             [](const auto& backend) { return backend.param; })

}  // namespace hs::server
