// The database WebSocket as the game speaks it: one connection's ops applied and answered in
// the order sent, subscriptions that report the current value and then every change, bad
// input answered for its op with the connection kept, and the token checked throughout.
#include "db_client.hpp"
#include "db_fixture.hpp"

namespace hs::test {
namespace {

using nlohmann::json;

TEST_P(DatabaseTest, OneSocketsOpsAreAppliedAndAnsweredInTheOrderSent) {
    start();
    DbClient client(server->port(), directory.tokenFor("1"));
    ASSERT_TRUE(client.open());
    // Everything at once, without waiting: each read must see the write just before it.
    const int rounds = 100;  // 200 ops: within the ops a socket may have waiting
    for (int i = 0; i < rounds; ++i) {
        client.send({{"op", "set"},
                     {"id", 2 * i + 1},
                     {"path", "users/1/Counter"},
                     {"value", std::to_string(i)}});
        client.send({{"op", "get"}, {"id", 2 * i + 2}, {"path", "users/1/Counter"}});
    }
    for (int i = 0; i < rounds; ++i) {
        auto set = client.next();
        ASSERT_TRUE(set);
        EXPECT_EQ(*set, json({{"id", 2 * i + 1}, {"ok", true}}));
        auto got = client.next();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, json({{"id", 2 * i + 2}, {"ok", true}, {"value", std::to_string(i)}}));
    }
}

TEST_P(DatabaseTest, AChallengeClaimReachesTheChallengedInTheOrderWritten) {
    start();
    directory.befriend("1", "2");
    DbClient b(server->port(), directory.tokenFor("2"));
    const std::string slot = "users/2/ChallengeData/";
    for (const char* key : {"ChallengeStatus", "SenderID", "ServerConfig"}) {
        auto ack = b.call({{"op", "sub"}, {"path", slot + key}});
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->value("ok", false), true) << *ack;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ((*b.report())["value"], nullptr);

    DbClient a(server->port(), directory.tokenFor("1"));
    a.send(
        {{"op", "set"}, {"id", 1}, {"path", slot + "ChallengeStatus"}, {"value", "NewChallenge"}});
    a.send({{"op", "set"}, {"id", 2}, {"path", slot + "SenderID"}, {"value", "1"}});
    a.send({{"op", "set"}, {"id", 3}, {"path", slot + "ServerConfig"}, {"value", "12"}});
    for (int id = 1; id <= 3; ++id) EXPECT_EQ(a.reply(id)->value("ok", false), true);
    const char* expected[][2] = {
        {"ChallengeStatus", "NewChallenge"}, {"SenderID", "1"}, {"ServerConfig", "12"}};
    for (auto& [key, value] : expected) {
        auto report = b.report();
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)["path"], slot + key);
        EXPECT_EQ((*report)["value"], value);
    }
}

TEST_P(DatabaseTest, ASubscriptionReportsTheCurrentValueThenEveryChangeInOrder) {
    start();
    DbClient owner(server->port(), directory.tokenFor("1"));
    ASSERT_EQ(owner.set("users/1/OnlineStatus", "Online")->value("ok", false), true);

    DbClient watcher(server->port(), directory.tokenFor("2"));
    watcher.send({{"op", "sub"}, {"id", 7}, {"path", "users/1/OnlineStatus"}});
    EXPECT_EQ(*watcher.next(), json({{"id", 7}, {"ok", true}}));
    EXPECT_EQ(*watcher.next(),
              json({{"sub", 7}, {"path", "users/1/OnlineStatus"}, {"value", "Online"}}));

    // Changes written without waiting arrive, each once, in the order written; writing the
    // same value again is no change.
    std::vector<std::string> values;
    for (int i = 0; i < 50; ++i)
        values.push_back(i % 2 ? "Playing" : "Offline" + std::to_string(i));
    long long id = 100;
    for (auto& v : values) {
        owner.send({{"op", "set"}, {"id", ++id}, {"path", "users/1/OnlineStatus"}, {"value", v}});
        owner.send({{"op", "set"}, {"id", ++id}, {"path", "users/1/OnlineStatus"}, {"value", v}});
    }
    for (auto& v : values) {
        auto report = watcher.report();
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)["value"], v);
    }
    EXPECT_FALSE(watcher.next(0.2)) << "a repeated value was reported again";

    // Unsubscribed: nothing more.
    watcher.send({{"op", "unsub"}, {"id", 7}});
    EXPECT_EQ(watcher.get("users/1/OnlineStatus")->value("value", ""), "Playing");
    owner.set("users/1/OnlineStatus", "Online");
    EXPECT_FALSE(watcher.next(0.2));
}

TEST_P(DatabaseTest, SubscriptionsAboveAndBelowAChangeSeeItsEffectOnTheirPath) {
    start();
    DbClient owner(server->port(), directory.tokenFor("1"));
    owner.set("users/1/ChallengeData/SenderID", "myid");
    DbClient watcher(server->port(), directory.tokenFor("2"));
    auto sub = [&](const std::string& path) {
        auto ack = watcher.call({{"op", "sub"}, {"path", path}});
        return watcher.report()->at("value");
    };
    EXPECT_EQ(sub("users/1"), json({{"ChallengeData", {{"SenderID", "myid"}}}}));
    EXPECT_EQ(sub("users/1/ChallengeData/SenderID"), "myid");
    EXPECT_EQ(sub("users/10"), nullptr);  // a neighbour by prefix only

    owner.set("users/1/ChallengeData/ServerConfig", "serverconfig");
    auto above = watcher.report();
    EXPECT_EQ((*above)["path"], "users/1");
    EXPECT_EQ((*above)["value"],
              json({{"ChallengeData", {{"SenderID", "myid"}, {"ServerConfig", "serverconfig"}}}}));
    EXPECT_FALSE(watcher.next(0.2)) << "the leaf beside it or a prefix neighbour was reported";

    // A string over the slot replaces what was below it.
    owner.set("users/1/ChallengeData", "gone");
    std::map<std::string, json> seen;
    for (int i = 0; i < 2; ++i) {
        auto report = watcher.report();
        ASSERT_TRUE(report);
        seen[(*report)["path"]] = (*report)["value"];
    }
    EXPECT_EQ(seen["users/1"], json({{"ChallengeData", "gone"}}));
    EXPECT_EQ(seen["users/1/ChallengeData/SenderID"], nullptr);
    EXPECT_EQ(watcher.get("users/1/ChallengeData/ServerConfig")->at("value"), nullptr);
}

TEST_P(DatabaseTest, BadOpsAreAnsweredForTheirIdAndTheConnectionStays) {
    start();
    DbClient client(server->port(), directory.tokenFor("1"));
    struct Case {
        std::string frame;
        const char* code;
        bool withId;
    };
    const std::string big(5000, 'x');
    const Case cases[] = {
        {"{not json", "bad_json", false},
        {"[1, 2]", "bad_json", false},
        {R"({"op": "get", "path": "users/1"})", "bad_request", false},
        {R"({"op": "get", "id": "7", "path": "users/1"})", "bad_request", false},
        {R"({"op": "drop", "id": 9, "path": "users/1"})", "bad_request", true},
        {R"({"op": "get", "id": 9})", "bad_path", true},
        {R"({"op": "get", "id": 9, "path": 5})", "bad_path", true},
        {R"({"op": "get", "id": 9, "path": ""})", "bad_path", true},
        {R"({"op": "get", "id": 9, "path": "users//1"})", "bad_path", true},
        {R"({"op": "get", "id": 9, "path": "users/../1"})", "bad_path", true},
        {R"({"op": "get", "id": 9, "path": "/users/1"})", "bad_path", true},
        {R"({"op": "sub", "id": 9, "path": "users/1/Name.x"})", "bad_path", true},
        {R"({"op": "get", "id": 9, "path": "users/1/a b"})", "bad_path", true},
        {R"({"op": "get", "id": 9, "path": "a/b/c/d/e/f/g/h/i"})", "bad_path", true},
        {R"({"op": "get", "id": 9, "path": ")" + std::string(600, 'a') + "\"}", "bad_path", true},
        {R"({"op": "set", "id": 9, "path": "users/1/X"})", "bad_value", true},
        {R"({"op": "set", "id": 9, "path": "users/1/X", "value": 5})", "bad_value", true},
        {R"({"op": "set", "id": 9, "path": "users/1/X", "value": {"a": "b"}})", "bad_value", true},
        {R"({"op": "set", "id": 9, "path": "users/1/X", "value": null})", "bad_value", true},
        {R"({"op": "set", "id": 9, "path": "users/1/X", "value": ")" + big + "\"}",
         "value_too_large", true},
        {R"({"op": "set", "id": 9, "path": "users/2/X", "value": "mine"})", "forbidden", true},
    };
    for (const Case& c : cases) {
        client.sendText(c.frame);
        auto reply = client.next();
        ASSERT_TRUE(reply) << c.frame.substr(0, 60);
        EXPECT_EQ((*reply)["error"]["code"], c.code) << c.frame.substr(0, 60);
        EXPECT_TRUE((*reply)["error"]["message"].is_string());
        EXPECT_EQ(reply->contains("id"), c.withId) << c.frame.substr(0, 60);
        if (c.withId) {
            EXPECT_EQ((*reply)["id"], 9);
        }
    }
    EXPECT_EQ(client.set("users/1/X", "still here")->value("ok", false), true);
    EXPECT_EQ(client.get("users/1/X")->value("value", ""), "still here");
    EXPECT_EQ(client.get("users/2/X")->at("value"), nullptr);
}

TEST_P(DatabaseTest, TheTokenComesWithTheUpgradeOrInAnAuthOpAndIsCheckedOnEveryOp) {
    start();
    DbClient forged(server->port(), "tok-nobody");
    EXPECT_FALSE(forged.open());
    EXPECT_EQ(DbClient::upgradeStatus(server->port(), "tok-nobody"), 401u);

    DbClient late(server->port(), "");
    ASSERT_TRUE(late.open());
    auto before = late.get("users/1/X");
    EXPECT_EQ((*before)["error"]["code"], "unauthorized");
    late.send({{"op", "auth"}, {"token", "tok-nobody"}});
    EXPECT_EQ((*late.next())["error"]["code"], "unauthorized");
    late.send({{"op", "auth"}, {"token", directory.tokenFor("1")}});
    EXPECT_EQ(*late.next(), json({{"ok", true}}));
    EXPECT_EQ(late.set("users/1/X", "a")->value("ok", false), true);

    // A token that expires while the socket is open: the next op is left for the client to
    // send again on a new connection, and the connection is closed with the reason.
    std::string token = directory.tokenFor("2");
    DbClient client(server->port(), token);
    ASSERT_EQ(client.get("users/1/X")->value("value", ""), "a");
    directory.revoke(token);
    client.send({{"op", "get"}, {"id", 50}, {"path", "users/1/X"}});
    auto notice = client.next();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->contains("id")) << *notice;
    EXPECT_EQ((*notice)["error"]["code"], "unauthorized");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_FALSE(client.next(0.1));

    // An idle subscriber whose token expires is closed within a few seconds too.
    std::string idleToken = directory.tokenFor("3");
    DbClient idle(server->port(), idleToken);
    idle.call({{"op", "sub"}, {"path", "users/1/X"}});
    directory.revoke(idleToken);
    auto closing = idle.next(5);
    while (closing && closing->contains("sub")) closing = idle.next(5);
    ASSERT_TRUE(closing);
    EXPECT_EQ((*closing)["error"]["code"], "unauthorized");
}

// Presence: an account is "Offline" once its last connection has gone, however it went; a
// connection whose token turns to another account moves the count with it.
TEST_P(DatabaseTest, AnAccountsLastConnectionClosingMarksItOffline) {
    start();
    auto status = [&](const std::string& id) {
        auto reply = get("users/" + id + "/OnlineStatus.json", directory.tokenFor("9"));
        return reply.body;
    };
    auto phone = std::make_unique<DbClient>(server->port(), directory.tokenFor("1"));
    auto tablet = std::make_unique<DbClient>(server->port(), directory.tokenFor("1"));
    ASSERT_EQ(phone->set("users/1/OnlineStatus", "Online")->value("ok", false), true);
    ASSERT_TRUE(tablet->get("users/1/OnlineStatus"));
    phone.reset();
    // Another account's op after the close: had the count been wrong, "Offline" was written.
    ASSERT_TRUE(DbClient(server->port(), directory.tokenFor("9")).get("users/9/X"));
    EXPECT_EQ(status("1"), "\"Online\"") << "the tablet is still connected";
    tablet.reset();
    EXPECT_TRUE(eventually([&] { return status("1") == "\"Offline\""; })) << status("1");

    // One window, a second account signed in: the first is left.
    DbClient window(server->port(), directory.tokenFor("2"));
    ASSERT_EQ(window.set("users/2/OnlineStatus", "Online")->value("ok", false), true);
    ASSERT_EQ(window.call({{"op", "auth"}, {"token", directory.tokenFor("3")}})->value("ok", false),
              true);
    ASSERT_EQ(window.set("users/3/OnlineStatus", "Online")->value("ok", false), true);
    EXPECT_TRUE(eventually([&] { return status("2") == "\"Offline\""; })) << status("2");
    EXPECT_EQ(status("3"), "\"Online\"");
}

INSTANTIATE_TEST_SUITE_P(Stores, DatabaseTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& backend) { return backend.param; });

}  // namespace
}  // namespace hs::test
