// A hostile client without an account making the server store rows: a new leaderboard name
// or a new promotion device id each add one. One address gets its share a minute; the rest
// is refused, counted and never stored, while other addresses still get theirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "server/web/web_services.hpp"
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

TEST(AnonymousStorage, OneAddressAddsAtMostItsShareOfRowsAMinute) {
    const Flood floods[] = {
        {"leaderboard",
         [](HttpProbe& p, int n) {
             return p.get("/lb/" + developmentCodes().write + "/add/bot" + std::to_string(n) +
                          "/7");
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
         [](WebServices& web, HttpProbe&) { return web.stores().promo().stats().size() - 1; }},
    };
    constexpr int kShare = 5, kTries = 40;
    for (const Flood& flood : floods) {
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

}  // namespace
}  // namespace hs::server
