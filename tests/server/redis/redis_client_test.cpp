// The server's Redis client against a real redis-server: it reconnects by itself after a
// restart and says so in /metrics, loses no write it acknowledged, and fails at once while
// Redis is down instead of holding the caller.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "server/http/metrics.hpp"
#include "server/redis/redis_client.hpp"
#include "tests/support/cluster.hpp"
#include "tests/support/scratch_dir.hpp"

namespace hs::server {
namespace {

using namespace std::chrono_literals;

// Gives each test its own redis-server in a scratch directory and a client named "redis-test", the
// label by which metric() finds its values.
class RedisClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::scratchDir("redis-client");
        redis_ = std::make_unique<test::RedisProcess>(std::filesystem::path(dir_) / "redis");
        std::string error;
        RedisSettings s{*RedisAddress::parse(redis_->url(), error), 2};
        // A short interval, so that a kill or a restart is noticed well within the two to five
        // seconds the tests allow.
        s.watchIntervalSeconds = 0.05;
        s.commandTimeoutSeconds = 5;  // far above what a failing call may take
        client_ = std::make_unique<Redis>(s, "redis-test");
    }
    void TearDown() override {
        // The client goes first, while its server still runs, and the directory last, once no
        // process uses it.
        client_.reset();
        redis_.reset();
        std::filesystem::remove_all(dir_);
    }

    static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        // Asks again every 10 ms and gives up with false at the limit, so a test waits no longer
        // than it must.
        for (auto end = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(10ms))
            if (done()) return true;
        return false;
    }
    // Returns the text between the label and the end of the line, so a line ending in "} 1" gives
    // "1". A metric that is not there gives an empty string.
    static std::string metric(const std::string& name) {
        std::string text = serverMetrics().render();
        std::string key = name + "{service=\"redis-test\"} ";
        auto at = text.find(key);
        return at == std::string::npos
                   ? ""
                   : text.substr(at + key.size(), text.find('\n', at) - at - key.size());
    }

    std::string dir_;
    std::unique_ptr<test::RedisProcess> redis_;
    std::unique_ptr<Redis> client_;
};

TEST(RedisAddressTest, OnlyRedisUrlsWithAHostAndAPortInRange) {
    std::string error;
    auto a = RedisAddress::parse("redis://10.0.0.5:6380", error);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "10.0.0.5");
    EXPECT_EQ(a->port, 6380);
    // Without a port the address gets 6379, Redis's usual one.
    EXPECT_EQ(RedisAddress::parse("redis://cache", error)->port, 6379);
    for (const char* bad : {"redis://", "redis://:6379", "redis://h:0", "redis://h:65536",
                            "redis://h:12x", "http://h:6379", "redis://user@h:1", "sqlite"})
        EXPECT_FALSE(RedisAddress::parse(bad, error)) << bad;
    EXPECT_NE(error.find("redis://HOST:PORT"), std::string::npos);
}

TEST_F(RedisClientTest, ARestartLosesNoAcknowledgedWriteAndIsReportedWhenBack) {
    EXPECT_EQ(metric("redis_up"), "1");
    // Writers keep going through the kill; every write they saw acknowledged must survive it.
    std::atomic<bool> stop{false};
    std::atomic<long long> acknowledged{0};
    std::thread writer([&] {
        for (long long i = 1; !stop; ++i) {
            try {
                client_->call([i](RedisConnection& c) {
                    // Score and member are the same number, so counting the scores from 1 to n
                    // counts distinct writes.
                    c.command({"ZADD", "acked", std::to_string(i), std::to_string(i)});
                });
                // Reached only if the call did not throw, so the numbers 1 to acknowledged have
                // all been confirmed, without gaps.
                acknowledged = i;
            } catch (const RedisUnavailable&) {
                // Cancels the loop's ++i, so the same number is sent again.
                --i;  // refused: not acknowledged, tried again
                std::this_thread::sleep_for(5ms);
            }
        }
    });
    // Makes sure the kill lands in a steady flow of writes.
    ASSERT_TRUE(eventually([&] { return acknowledged > 50; }, 5s));
    redis_->kill();
    ASSERT_TRUE(eventually([&] { return !client_->up(); }, 2s));
    long long before = acknowledged;
    EXPECT_EQ(metric("redis_up"), "0");
    redis_->start();
    // Twenty more confirmed writes show that work has resumed, not merely that up() has changed.
    ASSERT_TRUE(eventually([&] { return client_->up() && acknowledged > before + 20; }, 5s));
    stop = true;
    // After the join no write is under way and acknowledged is final.
    writer.join();
    EXPECT_EQ(metric("redis_up"), "1");
    // One kill counts as one loss and one reconnect, however many calls failed in between.
    EXPECT_EQ(metric("redis_reconnects_total"), "1");
    EXPECT_EQ(metric("redis_connection_losses_total"), "1");
    // Every acknowledged value is there (a retried one may have landed twice: a set keeps one).
    EXPECT_EQ(redis_->command("ZCOUNT acked 1 %s", std::to_string(acknowledged.load())),
              std::to_string(acknowledged.load()));
}

TEST_F(RedisClientTest, CallsFailAtOnceWhileRedisIsDown) {
    redis_->kill();
    // The calls below are timed from the point where the client knows Redis is gone.
    ASSERT_TRUE(eventually([&] { return !client_->up(); }, 2s));
    // Repeated, so that a later call that stopped to reconnect would show up as slow.
    for (int i = 0; i < 20; ++i) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(client_->call([](RedisConnection& c) {
            c.command({"GET", "k"});
        }),
                     RedisUnavailable);
        // A tenth of the five-second command timeout, so a call that waited for the timeout would
        // fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    }
    // The same client object must recover by itself once the server is back.
    redis_->start();
    ASSERT_TRUE(eventually([&] { return client_->up(); }, 5s));
    EXPECT_NO_THROW(client_->call([](RedisConnection& c) { c.command({"SET", "k", "v"}); }));
}

}  // namespace
}  // namespace hs::server
