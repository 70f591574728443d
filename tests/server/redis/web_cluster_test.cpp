// Web processes of a cluster sharing a real redis-server: any process answers any request, a
// killed process loses nothing it acknowledged, and a Redis restart loses no acknowledged write
// while the processes answer 503 at once until it is back, then reconnect by themselves.
#include <thread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "server/leaderboard/leaderboard_codes.hpp"
#include "tests/server/database/db_client.hpp"
#include "tests/support/cluster.hpp"
#include "tests/support/http_probe.hpp"
#include "tests/support/scratch_dir.hpp"

namespace hs {
namespace {

using namespace std::chrono_literals;

class WebClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::scratchDir("web-cluster");
        redis_ = std::make_unique<test::RedisProcess>(std::filesystem::path(dir_) / "redis");
        for (int i = 0; i < 2; ++i)
            webs_.push_back(std::make_unique<test::ClusterProcess>(dir_, "web" + std::to_string(i),
                                                                   "http", redis_->url()));
    }
    void TearDown() override {
        webs_.clear();
        redis_.reset();
        std::filesystem::remove_all(dir_);
    }

    test::ProbeReply get(int web, const std::string& target) {
        return test::HttpProbe(static_cast<std::uint16_t>(webs_.at(web)->httpPort())).get(target);
    }
    test::ProbeReply addScore(int web, const std::string& name, int score) {
        return get(web, "/lb/" + codes_.write + "/add/" + name + "/" + std::to_string(score));
    }
    std::string board(int web) { return get(web, "/lb/" + codes_.read + "/xml/100").body; }
    static bool listed(const std::string& xml, const std::string& name, int score) {
        return xml.find("<name>" + name + "</name><score>" + std::to_string(score) + "</score>") !=
               std::string::npos;
    }
    std::string metric(int web, const std::string& series) {
        std::string text = get(web, "/metrics").body;
        auto at = text.find(series + " ");
        return at == std::string::npos ? ""
                                       : text.substr(at + series.size() + 1,
                                                     text.find('\n', at) - at - series.size() - 1);
    }

    // Signs a new account up and in through process `web`; its ID token.
    std::string signUpAndIn(int web, const std::string& name) {
        test::HttpProbe probe(static_cast<std::uint16_t>(webs_.at(web)->httpPort()));
        const std::string form = "application/x-www-form-urlencoded";
        probe.request("POST", "/accounts", "username=" + name + "&password=correct+horse", form);
        auto login =
            probe.request("POST", "/oauth/token",
                          "grant_type=password&username=" + name + "&password=correct+horse", form);
        std::string access = nlohmann::json::parse(login.body).value("access_token", "");
        auto signIn =
            probe.request("POST", "/auth/signin", nlohmann::json{{"access_token", access}}.dump(),
                          "application/json");
        EXPECT_EQ(signIn.status, 200u) << signIn.body;
        idOf_[nlohmann::json::parse(signIn.body).value("id_token", "")] =
            nlohmann::json::parse(login.body).value("user_id", "");
        return nlohmann::json::parse(signIn.body).value("id_token", "");
    }
    std::string claims(const std::string& idToken) { return idOf_[idToken]; }

    std::map<std::string, std::string> idOf_;
    server::LeaderboardCodes codes_ = server::developmentCodes();
    std::string dir_;
    std::unique_ptr<test::RedisProcess> redis_;
    std::vector<std::unique_ptr<test::ClusterProcess>> webs_;
};

TEST_F(WebClusterTest, AnyProcessAnswersAndAKilledOneLosesNothingItAcknowledged) {
    ASSERT_EQ(addScore(0, "ana", 120).status, 200u);
    ASSERT_EQ(addScore(1, "ben", 300).status, 200u);
    ASSERT_EQ(addScore(1, "ana", 90).status, 200u);  // lower: ana keeps 120, from either side
    ASSERT_EQ(get(0, "/get_version.php?package=com.hideandseek.game").status, 200u);
    for (int web : {0, 1}) {
        std::string xml = board(web);
        EXPECT_TRUE(listed(xml, "ana", 120)) << xml;
        EXPECT_LT(xml.find("ben"), xml.find("ana")) << xml;
    }
    webs_[0]->process().signal(SIGKILL);
    ASSERT_TRUE(webs_[0]->process().wait(5s));
    EXPECT_TRUE(listed(board(1), "ana", 120));
    EXPECT_TRUE(listed(board(1), "ben", 300));
}

TEST_F(WebClusterTest, AnAccountMadeOnOneProcessSignsInOnAnotherAndALogoutEndsItEverywhere) {
    test::HttpProbe web0(static_cast<std::uint16_t>(webs_[0]->httpPort()));
    test::HttpProbe web1(static_cast<std::uint16_t>(webs_[1]->httpPort()));
    const std::string form = "application/x-www-form-urlencoded";
    ASSERT_EQ(web0.request("POST", "/accounts", "username=ana&password=correct+horse", form).status,
              201u);
    auto login = web1.request("POST", "/oauth/token",
                              "grant_type=password&username=ana&password=correct+horse", form);
    ASSERT_EQ(login.status, 200u) << login.body;
    std::string token = nlohmann::json::parse(login.body).value("access_token", "");
    std::map<std::string, std::string> bearer{{"Authorization", "Bearer " + token}};
    EXPECT_EQ(web0.get("/me", bearer).status, 200u);
    auto signIn = web0.request("POST", "/auth/signin",
                               nlohmann::json{{"access_token", token}}.dump(), "application/json");
    EXPECT_EQ(signIn.status, 200u) << signIn.body;
    // Revoked through one process, refused by the other at once.
    ASSERT_EQ(web1.request("DELETE", "/me/permissions", "", "", bearer).status, 200u);
    EXPECT_EQ(web0.get("/me", bearer).status, 401u);
    EXPECT_EQ(web1.get("/me", bearer).status, 401u);
}

// Two friends' web processes: each watches the other's status through its own process.
TEST_F(WebClusterTest, AChangeWrittenThroughOneProcessReachesSubscribersOnAnotherEvenAfterAKill) {
    webs_.push_back(std::make_unique<test::ClusterProcess>(dir_, "web2", "http", redis_->url()));
    std::string ana = signUpAndIn(0, "ana"), ben = signUpAndIn(1, "ben");
    std::string anaId = claims(ana), benId = claims(ben);
    test::DbClient anaOn0(static_cast<std::uint16_t>(webs_[0]->httpPort()), ana);
    auto benOn1 =
        std::make_unique<test::DbClient>(static_cast<std::uint16_t>(webs_[1]->httpPort()), ben);
    const std::string anaStatus = "users/" + anaId + "/OnlineStatus";
    ASSERT_EQ(anaOn0.set(anaStatus, "Online")->value("ok", false), true);
    benOn1->send({{"op", "sub"}, {"id", 1}, {"path", anaStatus}});
    ASSERT_EQ(benOn1->report()->value("value", ""), "Online");
    ASSERT_EQ(anaOn0.set(anaStatus, "Playing")->value("ok", false), true);
    ASSERT_EQ(benOn1->report()->value("value", ""), "Playing");

    // Ben's process is killed; a change lands meanwhile; resubscribed elsewhere, he gets the
    // current value, and then every later change.
    webs_[1]->process().signal(SIGKILL);
    ASSERT_TRUE(webs_[1]->process().wait(5s));
    benOn1.reset();
    ASSERT_EQ(anaOn0.set(anaStatus, "Online")->value("ok", false), true);
    test::DbClient benOn2(static_cast<std::uint16_t>(webs_[2]->httpPort()), ben);
    benOn2.send({{"op", "sub"}, {"id", 1}, {"path", anaStatus}});
    ASSERT_EQ(benOn2.report()->value("value", ""), "Online");
    // Ben's own status, written through his new process, reaches Ana on hers.
    const std::string benStatus = "users/" + benId + "/OnlineStatus";
    anaOn0.send({{"op", "sub"}, {"id", 2}, {"path", benStatus}});
    anaOn0.report();  // the current value: none yet
    ASSERT_EQ(benOn2.set(benStatus, "Online")->value("ok", false), true);
    EXPECT_EQ(anaOn0.report()->value("value", ""), "Online");
    ASSERT_EQ(anaOn0.set(anaStatus, "Offline")->value("ok", false), true);
    EXPECT_EQ(benOn2.report()->value("value", ""), "Offline");
}

// Players writing at once through one process: the stream may report a later write before an
// earlier one's writer hears back from Redis, and the earlier is still acknowledged.
TEST_F(WebClusterTest, EveryOneOfManyWritesAtOnceIsAcknowledged) {
    std::vector<std::unique_ptr<test::DbClient>> players;
    std::vector<std::string> records;
    for (int i = 0; i < 8; ++i) {
        std::string token = signUpAndIn(0, "player" + std::to_string(i));
        records.push_back("users/" + claims(token) + "/Coins");
        players.push_back(std::make_unique<test::DbClient>(
            static_cast<std::uint16_t>(webs_[0]->httpPort()), token));
    }
    // Within each player's pacing burst, so none is held back.
    for (int round = 0; round < 30; ++round) {
        for (std::size_t i = 0; i < players.size(); ++i)
            players[i]->send({{"op", "set"},
                              {"id", round},
                              {"path", records[i]},
                              {"value", std::to_string(round)}});
        for (std::size_t i = 0; i < players.size(); ++i) {
            auto written = players[i]->reply(round, 3);
            ASSERT_TRUE(written) << "player " << i << ", write " << round;
            EXPECT_EQ(written->value("ok", false), true) << written->dump();
        }
    }
}

// Each web process reads the changes on a connection of its own. While every process's is cut
// (and cannot come back: SUBSCRIBE is refused), Ana's process goes on writing; once the
// streams are back, Ben's subscription on the other process is sent the latest value once,
// and every change after it.
TEST_F(WebClusterTest, ChangesMadeWhileTheChangeStreamIsCutReachSubscribersOnceItIsBack) {
    std::string ana = signUpAndIn(0, "ana"), ben = signUpAndIn(1, "ben");
    const std::string status = "users/" + claims(ana) + "/OnlineStatus";
    test::DbClient anaOn0(static_cast<std::uint16_t>(webs_[0]->httpPort()), ana);
    test::DbClient benOn1(static_cast<std::uint16_t>(webs_[1]->httpPort()), ben);
    auto reported = [&] {
        auto r = benOn1.report();
        return r ? r->value("value", "") : "(nothing)";
    };
    ASSERT_EQ(anaOn0.set(status, "Online")->value("ok", false), true);
    benOn1.send({{"op", "sub"}, {"id", 1}, {"path", status}});
    ASSERT_EQ(reported(), "Online");

    auto eventually = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
        return done();
    };
    ASSERT_EQ(redis_->command("ACL SETUSER default -subscribe"), "OK");
    ASSERT_EQ(redis_->command("CLIENT KILL TYPE pubsub"), "2");
    // Acknowledged only once the writer's own stream is back, and one at a time on a socket:
    // each on a socket of its own, the first stored before the second is sent.
    test::DbClient anaAgain(static_cast<std::uint16_t>(webs_[0]->httpPort()), ana);
    for (const auto& write :
         {std::pair<test::DbClient*, std::string>{&anaOn0, "Playing"}, {&anaAgain, "Offline"}}) {
        write.first->send({{"op", "set"}, {"id", 10}, {"path", status}, {"value", write.second}});
        ASSERT_TRUE(eventually(
            [&] { return redis_->command("HGET hs:db:values %s", status) == write.second; }));
    }
    // Both processes have tried to subscribe again (each about every 200 ms) and been refused.
    ASSERT_TRUE(eventually([&] {
        const std::string info = redis_->command("INFO commandstats");
        const auto at = info.find("rejected_calls=", info.find("cmdstat_subscribe:"));
        return at != std::string::npos && std::stoi(info.substr(at + 15)) >= 4;
    })) << "a refused SUBSCRIBE must be tried again";
    ASSERT_EQ(redis_->command("ACL SETUSER default +subscribe"), "OK");

    EXPECT_EQ(reported(), "Offline");
    for (test::DbClient* client : {&anaOn0, &anaAgain}) {
        auto written = client->reply(10);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->value("ok", false), true);
    }
    ASSERT_EQ(anaOn0.set(status, "Online")->value("ok", false), true);
    EXPECT_EQ(reported(), "Online");
    EXPECT_NE(webs_[1]->process().err().find("sending subscribers the current values"),
              std::string::npos);
}

TEST_F(WebClusterTest, ARedisRestartLosesNoAcknowledgedWriteAndRequestsFailFastMeanwhile) {
    std::vector<std::string> acknowledged;
    for (int i = 0; i < 10; ++i) {
        std::string name = "before" + std::to_string(i);
        if (addScore(i % 2, name, 1000 + i).status == 200) acknowledged.push_back(name);
    }
    ASSERT_EQ(acknowledged.size(), 10u);
    redis_->kill();
    // Both processes refuse at once, and keep refusing while Redis is away.
    for (int web : {0, 1})
        for (int i = 0; i < 3; ++i) {
            auto start = std::chrono::steady_clock::now();
            auto reply = addScore(web, "during", 1);
            EXPECT_EQ(reply.status, 503u) << reply.body;
            EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
            EXPECT_EQ(get(web, "/lb/" + codes_.read + "/xml/10").status, 503u);
        }
    EXPECT_EQ(metric(0, "redis_up{service=\"http\"}"), "0");
    auto login = test::HttpProbe(static_cast<std::uint16_t>(webs_[1]->httpPort()))
                     .request("POST", "/oauth/token", "grant_type=password&username=x&password=y",
                              "application/x-www-form-urlencoded");
    EXPECT_EQ(login.status, 503u) << login.body;
    redis_->start();
    // Each process notices by itself and says so in its log and in /metrics.
    for (int web : {0, 1}) {
        auto end = std::chrono::steady_clock::now() + 5s;
        while (addScore(web, "after" + std::to_string(web), 5).status != 200 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        acknowledged.push_back("after" + std::to_string(web));
        EXPECT_EQ(metric(web, "redis_up{service=\"http\"}"), "1");
        EXPECT_EQ(metric(web, "redis_reconnects_total{service=\"http\"}"), "1");
        EXPECT_NE(webs_[web]->process().err().find("reconnected"), std::string::npos);
    }
    std::string xml = board(1);
    for (const std::string& name : acknowledged)
        EXPECT_NE(xml.find("<name>" + name + "</name>"), std::string::npos) << name;
    EXPECT_EQ(xml.find("<name>during</name>"), std::string::npos);
}

}  // namespace
}  // namespace hs
