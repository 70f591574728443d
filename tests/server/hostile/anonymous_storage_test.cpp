// A hostile client without an account making the server store rows: a new leaderboard name
// or a new promotion device id each add one. One address gets its share a minute; the rest
// is refused, counted and never stored, while other addresses still get theirs. Many
// addresses together fill no more than the rows kept in all: the board keeps its best
// entries, the ads' counts of further devices go to their totals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>

#include "server/web/web_services.hpp"
#include "support/cluster.hpp"
#include "support/http_probe.hpp"
#include "support/scratch_dir.hpp"

namespace hs::server {
namespace {

using test::HttpProbe;

struct Flood {
    const char* service;
    // One request that would store a row for made-up key `n`.
    std::function<test::ProbeReply(HttpProbe&, int n)> write;
    // The rows of made-up keys stored by then.
    std::function<std::size_t(WebServices&, HttpProbe&)> rows;
};

std::map<std::string, std::string> adHeaders(int device) {
    return {{"publisherID", "3f9a1c7e5b2d4f608a1e9c3b7d5f2a"},
            {"deviceId", "forged-" + std::to_string(device)},
            {"appPackage", "com.example.game"},
            {"action", "impression"},
            {"proCode", "reef-quest"}};
}

std::vector<Flood> floods() {
    return {
        {"leaderboard",
         [](HttpProbe& p, int n) {
             return p.get("/lb/" + developmentCodes().write + "/add/bot" + std::to_string(n) + "/" +
                          std::to_string(n));
         },
         [](WebServices&, HttpProbe& p) {
             auto list = p.get("/lb/" + developmentCodes().read + "/xml/100").body;
             std::size_t entries = 0;
             for (auto at = list.find("<entry>"); at != std::string::npos;
                  at = list.find("<entry>", at + 1))
                 ++entries;
             return entries;
         }},
        {"promo", [](HttpProbe& p, int n) { return p.get("/api/app_statistics", adHeaders(n)); },
         [](WebServices& web, HttpProbe&) {
             std::size_t devices = 0;
             for (const PromoCount& row : web.stores().promo().stats())
                 devices += !row.device.empty() && row.device != kMoreDevices;
             return devices;
         }},
    };
}

TEST(AnonymousStorage, OneAddressAddsAtMostItsShareOfRowsAMinute) {
    constexpr int kShare = 5, kTries = 40;
    for (const Flood& flood : floods()) {
        SCOPED_TRACE(flood.service);
        std::string dir = test::scratchDir("anonymous");
        {
            WebSettings settings;
            settings.http.port = 0;
            settings.http.accessLog = false;
            settings.leaderboard.writesPerAddressPerMinute = kShare;
            settings.promo.recordsPerAddressPerMinute = kShare;
            Metrics metrics;
            WebServices web(settings, dir, metrics);
            std::string error;
            ASSERT_TRUE(web.start(error)) << error;
            HttpProbe hostile(web.port(), "127.0.0.1");
            int stored = 0;
            for (int n = 0; n < kTries; ++n) {
                auto reply = flood.write(hostile, n);
                if (reply.status == 200u) {
                    ++stored;
                } else {
                    EXPECT_EQ(reply.status, 429u) << reply.body;
                    EXPECT_NE(reply.body.find("too_many_writes"), std::string::npos) << reply.body;
                }
            }
            EXPECT_EQ(stored, kShare);
            HttpProbe neighbour(web.port(), "127.0.0.2");
            EXPECT_EQ(flood.write(neighbour, 1000).status, 200u)
                << "another address has a share of its own";
            EXPECT_EQ(flood.rows(web, hostile), std::size_t{kShare + 1}) << "refused, not stored";
            EXPECT_NE(
                metrics.render().find(std::string("storage_writes_refused_total{service=\"") +
                                      flood.service + "\"} " + std::to_string(kTries - kShare)),
                std::string::npos)
                << metrics.render();
            web.stop();
        }
        std::filesystem::remove_all(dir);
    }
}

class AnonymousRows : public ::testing::TestWithParam<std::string> {
protected:
    // The rows go to SQLite in the test's folder, or to a Redis server of the test's own,
    // which lives as long as this does.
    struct Backend {
        std::unique_ptr<test::RedisProcess> redis;
        std::optional<RedisAddress> address;
    };
    Backend backendIn(const std::string& dir) const {
        Backend b;
        if (GetParam() != "redis") return b;
        b.redis = std::make_unique<test::RedisProcess>(std::filesystem::path(dir) / "redis");
        std::string error;
        b.address = RedisAddress::parse(b.redis->url(), error);
        return b;
    }
};

TEST_P(AnonymousRows, ManyAddressesTogetherFillNoMoreThanTheRowsKeptInAll) {
    constexpr std::size_t kKept = 5;
    constexpr int kTries = 40;
    for (const Flood& flood : floods()) {
        SCOPED_TRACE(flood.service);
        std::string dir = test::scratchDir("anonymous-rows");
        {
            const Backend backend = backendIn(dir);
            WebSettings settings;
            settings.http.port = 0;
            settings.http.accessLog = false;
            settings.leaderboard.maxEntries = kKept;
            settings.promo.maxDeviceRows = kKept;
            Metrics metrics;
            WebServices web(settings, dir, metrics, backend.address);
            std::string error;
            ASSERT_TRUE(web.start(error)) << error;
            // Each from an address of its own, well within any per-address share; every one
            // is answered as stored.
            for (int n = 0; n < kTries; ++n) {
                HttpProbe from(web.port(), "127.0.5." + std::to_string(n + 1));
                EXPECT_EQ(flood.write(from, n).status, 200u) << n;
            }
            HttpProbe probe(web.port(), "127.0.0.1");
            EXPECT_EQ(flood.rows(web, probe), kKept);
            EXPECT_NE(
                metrics.render().find(std::string("storage_rows_capped_total{service=\"") +
                                      flood.service + "\"} " + std::to_string(kTries - kKept)),
                std::string::npos)
                << metrics.render();
            if (flood.service == std::string("leaderboard")) {
                // The board kept its best: the latest, highest scores beat the earlier ones.
                auto list = probe.get("/lb/" + developmentCodes().read + "/xml/100").body;
                EXPECT_NE(list.find("<name>bot39</name>"), std::string::npos) << list;
                EXPECT_EQ(list.find("<name>bot34</name>"), std::string::npos) << list;
                // One that would rank last is not kept, one that beats the last is.
                EXPECT_EQ(flood.write(probe, 1).status, 200u);
                EXPECT_EQ(probe.get("/lb/" + developmentCodes().write + "/add/late/1000").status,
                          200u);
                list = probe.get("/lb/" + developmentCodes().read + "/xml/100").body;
                EXPECT_EQ(list.find("<name>bot1</name>"), std::string::npos) << list;
                EXPECT_NE(list.find("<name>late</name>"), std::string::npos) << list;
                EXPECT_EQ(flood.rows(web, probe), kKept);
            } else {
                // Nothing counted is lost: the devices past the cap are in the ad's total.
                auto stats = web.stores().promo().stats();
                ASSERT_FALSE(stats.empty());
                EXPECT_EQ(stats.front().impressions, kTries);
                EXPECT_EQ(stats.front().devices, static_cast<std::int64_t>(kKept));
                EXPECT_NE(PromoService::formatStats(stats).find(kMoreDevices), std::string::npos);
            }
            web.stop();
        }
        std::filesystem::remove_all(dir);
    }
}

TEST_P(AnonymousRows, ABurstOfNewEntriesCommittedTogetherStaysWithinTheCap) {
    std::string dir = test::scratchDir("anonymous-burst");
    {
        const Backend backend = backendIn(dir);
        WebSettings settings;
        settings.http.port = 0;
        Metrics metrics;
        WebServices web(settings, dir, metrics, backend.address);
        LeaderboardStore& store = web.stores().leaderboard();
        std::int64_t board = store.open(developmentCodes());
        // All queued before the first is written: they share commits.
        constexpr int kBurst = 200;
        std::vector<std::promise<LeaderboardStore::Stored>> done(kBurst);
        for (int n = 0; n < kBurst; ++n)
            ASSERT_TRUE(store.add(board, "burst" + std::to_string(n), n, 10,
                                  [&done, n](auto stored) { done[n].set_value(stored); }));
        int full = 0;
        for (auto& d : done) full += d.get_future().get() == LeaderboardStore::Stored::Full;
        std::promise<std::vector<LeaderboardEntry>> listed;
        ASSERT_TRUE(store.top(board, 1000, [&](auto entries) { listed.set_value(entries); }));
        auto entries = listed.get_future().get();
        EXPECT_EQ(entries.size(), 10u);
        EXPECT_EQ(full, kBurst - 10);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().name, "burst199");
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Stores, AnonymousRows, ::testing::Values("sqlite", "redis"),
                         [](const auto& backend) { return backend.param; });

}  // namespace
}  // namespace hs::server
