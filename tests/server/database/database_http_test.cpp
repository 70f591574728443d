// The database's REST form, GET and PUT /db/{path}.json: answers, bad input, the pacing of
// reads and writes over a caller's limit, and the metrics.
#include <chrono>

#include "db_client.hpp"
#include "db_fixture.hpp"
#include "support/metric_value.hpp"

namespace hs::test {
namespace {

using hs::test::metricValue;

using nlohmann::json;

// Returns the error code of a JSON error reply. Any other body comes back inside a sentence that
// matches no expected code, so the failed comparison shows what the server really sent.
std::string errorCode(const ProbeReply& reply) {
    auto body = json::parse(reply.body, nullptr, false);
    if (!body.is_object() || !body.contains("error")) return "not a JSON error: " + reply.body;
    EXPECT_TRUE(body["error"]["message"].is_string());
    return body["error"]["code"].get<std::string>();
}

TEST_P(DatabaseTest, RestReadsAndWritesStringsAndReadsObjectsBelowAPath) {
    start();
    std::string token = directory.tokenFor("1");
    auto put = DatabaseTest::put("users/1/PlayerName.json", R"("Max \"M\" Müller")", token);
    EXPECT_EQ(put.status, 200u);
    EXPECT_EQ(json::parse(put.body), "Max \"M\" Müller");
    EXPECT_EQ(DatabaseTest::put("users/1/ChallengeData/SenderID.json", "\"myid\"", token).status,
              200u);
    EXPECT_EQ(json::parse(get("users/1/PlayerName.json", token).body), "Max \"M\" Müller");
    EXPECT_EQ(
        json::parse(get("users/1.json", token).body),
        json({{"PlayerName", "Max \"M\" Müller"}, {"ChallengeData", {{"SenderID", "myid"}}}}));
    auto absent = get("users/9/PlayerName.json", token);
    EXPECT_EQ(absent.status, 200u);
    EXPECT_EQ(absent.body, "null");
}

TEST_P(DatabaseTest, RestRefusesBadInputWithTheRightStatusAndAJsonError) {
    start();
    std::string token = directory.tokenFor("1");
    struct Case {
        std::string method, path, body;
        unsigned status;
        const char* code;
    };
    const Case cases[] = {
        {"PUT", "users/1/X.json", "{not json", 400, "bad_json"},
        {"PUT", "users/1/X.json", "", 400, "bad_json"},
        {"PUT", "users/1/X.json", "42", 400, "bad_value"},
        {"PUT", "users/1/X.json", R"({"a": "b"})", 400, "bad_value"},
        {"PUT", "users/1/X.json", "null", 400, "bad_value"},
        {"PUT", "users/1/X.json", "\"" + std::string(5000, 'x') + "\"", 413, "value_too_large"},
        {"PUT", "users/1/X.json", "\"" + std::string(20000, 'x') + "\"", 413, "body_too_large"},
        {"PUT", "users/1/X", "\"a\"", 404, "not_found"},
        {"GET", "users/1/X", "", 404, "not_found"},
        {"GET", ".json", "", 400, "bad_path"},
        {"GET", "users//X.json", "", 400, "bad_path"},
        {"GET", "users/../X.json", "", 400, "bad_path"},
        {"GET", "users/1/a%20b.json", "", 400, "bad_path"},
        {"GET", "users/1/a.b.json", "", 400, "bad_path"},
        {"GET", "users/1/%2E%2E.json", "", 400, "bad_path"},
        {"GET", "users/1%2F2.json", "", 400, "bad_request"},
        {"GET", "a/b/c/d/e/f/g/h/i.json", "", 400, "bad_path"},
        {"GET",
         std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c') +
             ".json",
         "", 400, "bad_path"},
        {"DELETE", "users/1/X.json", "", 405, "method_not_allowed"},
    };
    for (const Case& c : cases) {
        std::string raw =
            c.method + " /db/" + c.path + " HTTP/1.1\r\nHost: h\r\nAuthorization: " + "Bearer " +
            token + "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
        auto reply = HttpProbe(server->port()).send(raw);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path.substr(0, 60);
        EXPECT_EQ(errorCode(reply), c.code) << c.method << " " << c.path.substr(0, 60);
    }
    EXPECT_EQ(get("users/1/X.json", token).body, "null");
}

// Reads over the limit wait their turn and all succeed; so do writes, in order.
TEST_P(DatabaseTest, RequestsOverACallersLimitAreDelayedNeverFailed) {
    auto settings = unpacedSettings();
    settings.reads = {20, 2};
    settings.writes = {20, 2};
    start(settings);
    DbClient client(server->port(), directory.tokenFor("1"));
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 12; ++i)
        client.send(
            {{"op", "set"}, {"id", i}, {"path", "users/1/N"}, {"value", std::to_string(i)}});
    for (int i = 0; i < 12; ++i) {
        auto reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, json({{"id", i}, {"ok", true}}));
    }
    for (int i = 0; i < 12; ++i)
        client.send({{"op", "get"}, {"id", 100 + i}, {"path", "users/1/N"}});
    for (int i = 0; i < 12; ++i) {
        auto reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, json({{"id", 100 + i}, {"ok", true}, {"value", "11"}}));
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Two of each at once, the other ten 50 ms apart.
    EXPECT_GE(seconds, 0.9);
    // The same caller on another connection shares the limit; REST reads wait too.
    EXPECT_EQ(get("users/1/N.json", directory.tokenFor("1")).status, 200u);

    std::string text = HttpProbe(server->port()).get("/metrics").body;
    EXPECT_GE(metricValue(text, "database_delayed_total{op=\"get\"}"), 10) << text;
    EXPECT_GE(metricValue(text, "database_delayed_total{op=\"set\"}"), 10);
    EXPECT_EQ(metricValue(text, "database_operations_total{op=\"get\",result=\"ok\"}"), 13);
    EXPECT_EQ(metricValue(text, "database_operations_total{op=\"set\",result=\"ok\"}"), 12);
}

TEST_P(DatabaseTest, MetricsCountSubscriptionsAndOperations) {
    start();
    auto subscriptions = [&] {
        return metricValue(HttpProbe(server->port()).get("/metrics").body,
                           "database_subscriptions");
    };
    EXPECT_EQ(subscriptions(), 0);
    {
        DbClient client(server->port(), directory.tokenFor("1"));
        client.call({{"op", "sub"}, {"path", "users/1/A"}});
        client.call({{"op", "sub"}, {"path", "users/1/B"}});
        EXPECT_EQ(subscriptions(), 2);
        client.call({{"op", "set"}, {"path", "users/2/A"}, {"value", "x"}});
        client.send({{"op", "unsub"}, {"id", 1}});
        client.get("users/1/A");
        EXPECT_EQ(subscriptions(), 1);
    }
    EXPECT_TRUE(eventually([&] { return subscriptions() == 0; }));
    std::string text = HttpProbe(server->port()).get("/metrics").body;
    EXPECT_EQ(metricValue(text, "database_operations_total{op=\"sub\",result=\"ok\"}"), 2) << text;
    EXPECT_EQ(metricValue(text, "database_operations_total{op=\"set\",result=\"forbidden\"}"), 1);
}

}  // namespace
}  // namespace hs::test
