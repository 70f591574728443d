// A hostile database client's memory tricks: more subscriptions than a socket may hold, and a
// socket that never reads while the server queues for it. Both are bounded and counted.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <filesystem>

#include "../database/db_client.hpp"
#include "../database/db_fixture.hpp"
#include "server/http/http_server.hpp"

namespace hs::server {
namespace {

TEST(SubscriptionBounds, ASocketHoldsAtMostItsShareOfSubscriptions) {
    std::string dir = test::scratchDir("subs");
    {
        DatabaseSettings settings = test::unpacedSettings();
        settings.maxSubscriptionsPerSocket = 3;
        Metrics metrics;
        test::TestDirectory directory;
        test::DbServer server(dir, settings, metrics, directory);
        test::DbClient client(server.port(), directory.tokenFor("1"));
        for (int i = 0; i < 3; ++i) {
            auto ok = client.call({{"op", "sub"}, {"path", "users/" + std::to_string(i)}});
            ASSERT_TRUE(ok);
            EXPECT_EQ((*ok)["ok"], true);
        }
        auto refused = client.call({{"op", "sub"}, {"path", "users/9"}});
        ASSERT_TRUE(refused);
        EXPECT_EQ((*refused)["error"]["code"], "too_many_subscriptions");
        client.send({{"op", "unsub"}, {"id", 1}});
        auto again = client.call({{"op", "sub"}, {"path", "users/9"}});
        ASSERT_TRUE(again);
        EXPECT_EQ((*again)["ok"], true) << "a freed slot can be used again";
        EXPECT_NE(
            metrics.render().find(R"(database_subscriptions_refused_total{reason="per_socket"} 1)"),
            std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

TEST(SubscriptionBounds, AnAccountHoldsAtMostItsShareAcrossSockets) {
    std::string dir = test::scratchDir("subs-account");
    {
        DatabaseSettings settings = test::unpacedSettings();
        settings.maxSubscriptionsPerSocket = 3;
        settings.maxSubscriptionsPerAccount = 5;
        Metrics metrics;
        test::TestDirectory directory;
        test::DbServer server(dir, settings, metrics, directory);
        std::vector<std::unique_ptr<test::DbClient>> sockets;
        auto subscribe = [&](test::DbClient& client, int n) {
            auto reply = client.call({{"op", "sub"}, {"path", "users/" + std::to_string(n)}});
            return reply ? *reply : nlohmann::json{};
        };
        // Each new socket is within its own share; the account's is spent after five.
        int held = 0;
        for (int s = 0; s < 3; ++s) {
            sockets.push_back(
                std::make_unique<test::DbClient>(server.port(), directory.tokenFor("1")));
            for (int i = 0; i < 2; ++i) {
                auto reply = subscribe(*sockets.back(), s * 10 + i);
                if (held < 5) {
                    EXPECT_EQ(reply["ok"], true) << "subscription " << held;
                    ++held;
                } else {
                    EXPECT_EQ(reply["error"]["code"], "too_many_subscriptions");
                }
            }
        }
        test::DbClient other(server.port(), directory.tokenFor("2"));
        EXPECT_EQ(subscribe(other, 99)["ok"], true) << "another account has a share of its own";
        sockets.front().reset();  // its two subscriptions end with it
        EXPECT_TRUE(test::eventually([&] { return subscribe(*sockets.back(), 98)["ok"] == true; }))
            << "a closed socket gives its account's share back";
        EXPECT_NE(metrics.render().find(
                      R"(database_subscriptions_refused_total{reason="per_account"} 1)"),
                  std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

TEST(SubscriptionBounds, AnAccountHasAtMostItsShareOfConnectionsOpen) {
    std::string dir = test::scratchDir("subs-sockets");
    {
        DatabaseSettings settings = test::unpacedSettings();
        settings.maxSocketsPerAccount = 2;
        Metrics metrics;
        test::TestDirectory directory;
        test::DbServer server(dir, settings, metrics, directory);
        const std::string token = directory.tokenFor("1");
        auto first = std::make_unique<test::DbClient>(server.port(), token);
        test::DbClient second(server.port(), "");
        ASSERT_EQ(second.call({{"op", "auth"}, {"token", token}})->value("ok", false), true);
        // One more, by either way of signing in, is refused.
        EXPECT_EQ(test::DbClient::upgradeStatus(server.port(), token), 429u);
        test::DbClient third(server.port(), "");
        third.send({{"op", "auth"}, {"token", token}});
        auto refused = third.next();
        ASSERT_TRUE(refused);
        EXPECT_EQ((*refused)["error"]["code"], "too_many_connections");
        EXPECT_TRUE(third.closedByServer());
        EXPECT_EQ(test::DbClient::upgradeStatus(server.port(), directory.tokenFor("2")), 101u)
            << "another account has a share of its own";
        first.reset();
        EXPECT_TRUE(test::eventually([&] {
            return test::DbClient::upgradeStatus(server.port(), token) == 101u;
        })) << "a closed connection gives its account's share back";
        EXPECT_NE(
            metrics.render().find(R"(database_sockets_refused_total{reason="per_account"} 2)"),
            std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

TEST(SubscriptionBounds, AValueTooLargeToReportIsRefusedOrEndsItsSubscription) {
    std::string dir = test::scratchDir("subs-size");
    {
        DatabaseSettings settings = test::unpacedSettings();
        settings.maxSubscriptionBytes = 1024;
        Metrics metrics;
        test::TestDirectory directory;
        test::DbServer server(dir, settings, metrics, directory);
        test::DbClient owner(server.port(), directory.tokenFor("1"));
        const std::string third(300, 'v');  // three leaves fit in a report, four do not
        for (const char* key : {"A", "B", "C"})
            ASSERT_EQ(owner.set(std::string("users/1/") + key, third)->value("ok", false), true);
        test::DbClient watcher(server.port(), directory.tokenFor("2"));
        auto whole = watcher.call({{"op", "sub"}, {"path", "users/1"}});
        ASSERT_EQ(whole->value("ok", false), true);
        ASSERT_EQ(watcher.report()->at("value").size(), 3u);
        auto leaf = watcher.call({{"op", "sub"}, {"path", "users/1/A"}});
        ASSERT_EQ(watcher.report()->at("value"), third);

        // One leaf more: the whole record no longer fits a report, and its subscription ends.
        owner.set("users/1/D", third);
        auto ended = watcher.next();
        ASSERT_TRUE(ended);
        EXPECT_EQ((*ended)["id"], (*whole)["id"]);
        EXPECT_EQ((*ended)["error"]["code"], "too_large");
        // The leaf's subscription goes on; the whole record's reports nothing more.
        owner.set("users/1/A", std::string(300, 'w'));
        auto report = watcher.report();
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)["sub"], (*leaf)["id"]);
        EXPECT_FALSE(watcher.next(0.2));
        // Subscribing to it again is refused at once.
        auto again = watcher.call({{"op", "sub"}, {"path", "users/1"}});
        EXPECT_EQ((*again)["error"]["code"], "too_large");
        EXPECT_NE(
            metrics.render().find(R"(database_subscriptions_refused_total{reason="too_large"} 2)"),
            std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

TEST(SubscriptionBounds, ASocketThatNeverReadsIsCutAtItsQueuesByteBound) {
    HttpSettings settings;
    settings.port = 0;
    settings.accessLog = false;
    settings.maxWebSocketQueueBytes = 1024 * 1024;
    Metrics metrics;
    HttpServer server(settings, metrics);
    std::weak_ptr<WebSocket> opened;
    server.router().websocket(
        "/flood",
        [&](const Request&, const std::shared_ptr<WebSocket>& ws) -> std::optional<Response> {
            opened = ws;
            return std::nullopt;
        });
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    namespace beast = boost::beast;
    boost::asio::io_context io;
    beast::websocket::stream<beast::tcp_stream> ws(io);
    beast::get_lowest_layer(ws).connect(
        {boost::asio::ip::make_address("127.0.0.1"), server.port()});
    ws.handshake("127.0.0.1", "/flood");
    ASSERT_TRUE(test::eventually([&] { return opened.lock() != nullptr; }));
    // Far more than the socket buffers hold; the client reads none of it.
    const std::string frame(64 * 1024, 'x');
    for (int i = 0; i < 1000; ++i)
        if (auto live = opened.lock()) live->send(frame);
    EXPECT_TRUE(test::eventually([&] {
        return metrics.render().find("websocket_slow_closed_total 1") != std::string::npos;
    }));
    EXPECT_TRUE(test::eventually([&] { return opened.expired(); })) << "the session is gone";
    server.stop();
}

}  // namespace
}  // namespace hs::server
