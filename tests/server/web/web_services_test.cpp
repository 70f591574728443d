// The leaderboard, version and ad services against a running listener, as the game calls them.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/http/percent.hpp"
#include "server/web/web_services.hpp"
#include "support/cluster.hpp"
#include "support/http_probe.hpp"
#include "support/scratch_dir.hpp"
#include "support/server_admin.hpp"

namespace hs::server {
namespace {

using test::HttpProbe;
using test::ProbeReply;

// Scores stay as the text found in the XML, and the defaulted comparison lets whole lists be
// compared at once, order included.
struct Row {
    std::string name, score;
    bool operator==(const Row&) const = default;
};

// Every case runs on both stores: the embedded SQLite file and a real redis-server.
class WebFixture : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        dataDir = test::scratchDir("web");
        if (GetParam() == "redis") {
            redis = std::make_unique<test::RedisProcess>(std::filesystem::path(dataDir) / "redis");
            std::string error;
            redisAddress = RedisAddress::parse(redis->url(), error);
        }
    }
    void TearDown() override {
        if (web) web->stop();
    }

    void start() {
        settings.http.port = 0;
        settings.http.accessLog = false;
        web = std::make_unique<WebServices>(settings, dataDir, metrics, redisAddress);
        std::string error;
        ASSERT_TRUE(web->start(error)) << error;
        probe = std::make_unique<HttpProbe>(web->port());
    }

    // The name and code are percent-encoded but the score goes in as given. The default code fits
    // a data directory for which no other pair has been written.
    ProbeReply add(const std::string& name, const std::string& score,
                   const std::string& code = developmentCodes().write) {
        return probe->get("/lb/" + percentEncode(code) + "/add/" + percentEncode(name) + "/" +
                          score);
    }
    // Checks the status and the XML itself, so a broken reply fails the test here and not only
    // through a wrong list.
    std::vector<Row> list(int count = 10) {
        auto reply = probe->get("/lb/" + developmentCodes().read + "/xml/" + std::to_string(count));
        EXPECT_EQ(reply.status, 200u) << reply.body;
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(reply.body.c_str())) << reply.body;
        std::vector<Row> rows;
        for (auto entry : doc.select_nodes("//entry"))
            rows.push_back({entry.node().child("name").text().get(),
                            entry.node().child("score").text().get()});
        return rows;
    }

    std::string dataDir;
    std::unique_ptr<test::RedisProcess> redis;
    std::optional<RedisAddress> redisAddress;
    WebSettings settings;
    Metrics metrics;
    std::unique_ptr<WebServices> web;
    std::unique_ptr<HttpProbe> probe;
};

TEST_P(WebFixture, LeaderboardRoundTripsAnyNameEscaped) {
    start();
    const std::string names[] = {"<b>&\"quoted\"'1234", "J\xc3\xbcrgen M\xc3\xbcller 5521",
                                 "a/b c+d%20 1000", "\xe5\xb0\x8f\xe6\x98\x8e 998"};
    int score = 10;
    for (const auto& name : names) EXPECT_EQ(add(name, std::to_string(score++)).status, 200u);
    auto reply = probe->get("/lb/" + developmentCodes().read + "/xml/10");
    EXPECT_EQ(reply.headers["Content-Type"].rfind("application/xml", 0), 0u);
    EXPECT_NE(reply.body.find("&lt;b&gt;&amp;&quot;quoted&quot;&apos;1234"), std::string::npos);
    std::vector<Row> expected = {
        {names[3], "13"}, {names[2], "12"}, {names[1], "11"}, {names[0], "10"}};
    EXPECT_EQ(list(), expected);
}

TEST_P(WebFixture, LeaderboardKeepsEachNamesBestScoreAndBreaksTiesByTheEarlierEntry) {
    start();
    add("ann", "50");
    add("bob", "70");
    add("cat", "70");  // ties with bob, later
    add("ann", "40");  // lower: ignored
    add("dan", "70");
    add("bob", "70");  // same score again: keeps bob's earlier place
    add("ann", "90");
    std::vector<Row> top3 = {{"ann", "90"}, {"bob", "70"}, {"cat", "70"}};
    EXPECT_EQ(list(3), top3);
    EXPECT_EQ(list().size(), 4u);

    // The board survives a restart of the server.
    web->stop();
    web.reset();
    start();
    EXPECT_EQ(list(3), top3);
}

// An operator takes entries off the board from another process while the server serves it
// from memory: the next listings leave them out, and new scores under the name count again.
TEST_P(WebFixture, LeaderboardRemoveTakesANamesEntriesOffTheRunningServersList) {
    start();
    add("ann", "50");
    add("cheat", "999");
    add("bob", "70");
    EXPECT_EQ(probe->get("/lb/" + developmentCodes().write + "/add/cheat1/800?player=p9&name=cheat")
                  .status,
              200u);
    ASSERT_EQ(list().size(), 4u);
    const std::string flags = redis ? "--storage " + redis->url() : std::string();

    auto removed = test::runAdmin(dataDir, "leaderboard-remove cheat", flags);
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(removed.out, "2 entries of \"cheat\" removed\n");
    const std::vector<Row> rest = {{"bob", "70"}, {"ann", "50"}};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (list() != rest && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(list(), rest);

    auto again = test::runAdmin(dataDir, "leaderboard-remove cheat", flags);
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("no entry shown as \"cheat\""), std::string::npos) << again.err;
    add("cheat", "10");
    const std::vector<Row> back = {{"bob", "70"}, {"ann", "50"}, {"cheat", "10"}};
    EXPECT_EQ(list(), back) << "a later score is a new entry";
    web->stop();
    web.reset();
    start();
    EXPECT_EQ(list(), back) << "the removal is in the file, not only in memory";
}

// Newer games send a stable player id and the name to show: one entry per player holding
// the latest balance, up or down, beside the best-per-name entries of older games.
TEST_P(WebFixture, LeaderboardKeepsOneEntryPerPlayerWithItsLatestBalance) {
    start();
    auto put = [&](const std::string& id, const std::string& name, const std::string& score) {
        return probe->get("/lb/" + developmentCodes().write + "/add/" + percentEncode(name) +
                          "4321/" + score + "?player=" + id + "&name=" + percentEncode(name));
    };
    EXPECT_EQ(put("p1", "Zoe", "300").status, 200u);
    add("old", "200");                                  // an older game: kept by name
    EXPECT_EQ(put("p1", "Zoe", "120").status, 200u);    // coins spent
    EXPECT_EQ(put("p2", "Zoe", "150").status, 200u);    // another player of the same name
    EXPECT_EQ(put("p1", "Zoe B", "180").status, 200u);  // renamed
    std::vector<Row> expected = {{"old", "200"}, {"Zoe B", "180"}, {"Zoe", "150"}};
    EXPECT_EQ(list(), expected);
    // The asking player's own entry is marked, nobody else's.
    auto mine = probe->get("/lb/" + developmentCodes().read + "/xml/10?player=p1").body;
    EXPECT_NE(mine.find("<entry you=\"true\"><name>Zoe B</name>"), std::string::npos) << mine;
    EXPECT_EQ(mine.find("you=", mine.find("you=") + 1), std::string::npos) << mine;
    EXPECT_EQ(put("p 1", "Zoe", "1").status, 400u) << "a player id is one printable word";
    EXPECT_EQ(put("p1", std::string(65, 'x'), "1").status, 400u);

    web->stop();
    web.reset();
    start();
    EXPECT_EQ(list(), expected);
}

// Friends see each other's account ids, and the write code ships in every game: an entry
// under an account's id takes that account's own access token.
TEST_P(WebFixture, AnAccountsEntryIsWrittenOnlyWithThatAccountsOwnSession) {
    start();
    auto signUp = [&](const std::string& name) {
        const std::string form = "username=" + name + "&password=correct-horse-battery";
        auto made = probe->request("POST", "/accounts", form, "application/x-www-form-urlencoded");
        EXPECT_EQ(made.status, 201u) << made.body;
        auto login = probe->request("POST", "/oauth/token", "grant_type=password&" + form,
                                    "application/x-www-form-urlencoded");
        auto token = nlohmann::json::parse(login.body, nullptr, false);
        return std::pair{token.value("user_id", ""), token.value("access_token", "")};
    };
    const auto [ann, annToken] = signUp("ann");
    const auto [bob, bobToken] = signUp("bob");
    auto put = [&](const std::string& id, const std::string& score, const std::string& token) {
        std::map<std::string, std::string> headers;
        if (!token.empty()) headers["Authorization"] = "Bearer " + token;
        return probe
            ->request("GET",
                      "/lb/" + developmentCodes().write + "/add/Ann4321/" + score +
                          "?player=" + id + "&name=Ann",
                      "", "", headers)
            .status;
    };
    EXPECT_EQ(put(ann, "500", annToken), 200u);
    const struct {
        std::string token;
        unsigned status;
    } refused[] = {{"", 401}, {bobToken, 403}, {"made-up-token", 403}};
    for (const auto& c : refused) EXPECT_EQ(put(ann, "1", c.token), c.status) << c.token;
    EXPECT_EQ(list(), (std::vector<Row>{{"Ann", "500"}})) << "the refused writes changed nothing";
    // Ids that are no account's (a device's random one) need no session.
    EXPECT_EQ(put("9f3c2a7e5b1d4c6a8e0f2b4d6a8c0e1f", "70", ""), 200u);
    EXPECT_EQ(add("old", "20").status, 200u);
    EXPECT_EQ(list().size(), 3u);
}

TEST_P(WebFixture, LeaderboardListedFromMemoryAgreesWithTheDiskAfterConcurrentAdds) {
    settings.storageWorkers = 3;                           // commits may finish in any order
    settings.leaderboard.writesPerAddressPerMinute = 1e6;  // every writer is on loopback
    start();
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w)
        writers.emplace_back([this, w] {
            HttpProbe own(web->port());
            for (int n = 0; n < 40; ++n) {
                std::string name = "p" + std::to_string((w * 7 + n) % 15);
                std::string path = "/lb/" + developmentCodes().write + "/add/" + name + "/" +
                                   std::to_string((n * 37 + w * 11) % 50);
                EXPECT_EQ(own.get(path).status, 200u);
            }
        });
    for (auto& t : writers) t.join();
    auto served = list(100);
    EXPECT_EQ(served.size(), 15u);

    web->stop();
    web.reset();
    start();  // the ranking is rebuilt from the file alone
    EXPECT_EQ(list(100), served);
}

TEST_P(WebFixture, LeaderboardRefusesBadCodesAndScoresAndChangesNothing) {
    settings.leaderboard.maxScore = 1000;
    start();
    add("keep", "5");
    struct Case {
        std::string target;
        unsigned status;
    };
    const std::string w = developmentCodes().write, r = developmentCodes().read;
    const Case cases[] = {
        {"/lb/wrong/add/x/1", 404},
        {"/lb/" + r + "/add/x/1", 404},  // a read code cannot write
        {"/lb/" + w + "/xml/10", 404},
        {"/lb/wrong/xml/10", 404},
        {"/lb/" + w + "/add/x/1.5", 400},
        {"/lb/" + w + "/add/x/abc", 400},
        {"/lb/" + w + "/add/x/", 404},
        {"/lb/" + w + "/add/x/+5", 400},
        {"/lb/" + w + "/add/x/%205", 400},
        {"/lb/" + w + "/add/x/-1", 400},
        {"/lb/" + w + "/add/x/1001", 400},
        {"/lb/" + w + "/add/x/99999999999999999999", 400},
        {"/lb/" + w + "/add/a%00b/5", 400},
        {"/lb/" + w + "/add/%FF%FE/5", 400},
        {"/lb/" + w + "/add/" + std::string(65, 'n') + "/5", 400},
        {"/lb/" + r + "/xml/0", 400},
        {"/lb/" + r + "/xml/101", 400},
    };
    for (const Case& c : cases) {
        auto reply = probe->get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_NE(reply.body.find("\"error\""), std::string::npos) << c.target;
    }
    std::vector<Row> untouched = {{"keep", "5"}};
    EXPECT_EQ(list(), untouched);
    EXPECT_EQ(add("max", "1000").status, 200u);
}

TEST_P(WebFixture, FreshCodesFromTheDataDirectoryOpenANewBoard) {
    start();
    add("old", "5");
    web->stop();
    web.reset();
    LeaderboardCodes fresh = randomCodes();
    std::string error;
    ASSERT_TRUE(writeCodesFile(dataDir, fresh, error)) << error;
    EXPECT_EQ(
        std::filesystem::status(codesFile(dataDir)).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    start();
    EXPECT_EQ(add("old", "5").status, 404u);  // the development pair is no longer in force
    EXPECT_EQ(add("new", "8", fresh.write).status, 200u);
    auto reply = probe->get("/lb/" + fresh.read + "/xml/10");
    EXPECT_NE(reply.body.find("<name>new</name>"), std::string::npos);
    EXPECT_EQ(reply.body.find("old"), std::string::npos);
}

TEST_P(WebFixture, VersionEndpointAnswersThePublishedVersionAsText) {
    settings.versions.published = {{"com.example.game", "2.7"}, {"com.example.other", "1.0.3"}};
    start();
    auto reply = probe->get("/get_version.php?package=com.example.game");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, "2.7");
    EXPECT_EQ(reply.headers["Content-Type"].rfind("text/plain", 0), 0u);
    EXPECT_EQ(probe->get("/get_version.php?package=com.example.other").body, "1.0.3");
    EXPECT_EQ(probe->get("/get_version.php?package=com.unknown").status, 404u);
    EXPECT_EQ(probe->get("/get_version.php").status, 400u);
    EXPECT_EQ(probe->get("/get_version.php?package=a%27%20OR%201").status, 400u);

    // A stored version wins over the configuration and takes effect at once.
    web->stores().versions().store("com.example.game", "2.8");
    EXPECT_EQ(probe->get("/get_version.php?package=com.example.game").body, "2.8");
    web->stores().versions().store("com.example.game", "");
    EXPECT_EQ(probe->get("/get_version.php?package=com.example.game").body, "2.7");
}

TEST(VersionStrings, OnlyDottedNumbersArePublished) {
    for (const char* good : {"1", "2.7", "1.10.3", "0.0.1"})
        EXPECT_TRUE(VersionService::validVersion(good)) << good;
    // The last entry is made of numbers and dots throughout and is still refused, so a correct
    // form is not enough for a very long version.
    for (const char* bad :
         {"", "1.", ".1", "1..2", "1.2b", "v1", "1 .2", "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15"})
        EXPECT_FALSE(VersionService::validVersion(bad)) << bad;
}

// The ad service takes its input from request headers, not from the query. Tests vary the
// placement and the device, and erase or replace single headers to provoke refusals.
std::map<std::string, std::string> adHeaders(const std::string& placement,
                                             const std::string& device = "dev-1") {
    return {{"publisherID", "3f9a1c7e5b2d4f608a1e9c3b7d5f2a"},
            {"deviceId", device},
            {"creative", "native"},
            {"placementID", placement},
            {"appPackage", "com.example.game"}};
}

TEST_P(WebFixture, AdServerServesPicturesByPlacementAndCountsPerAdAndDevice) {
    start();
    std::set<std::string> servedForPause;
    for (int i = 0; i < 20; ++i) {
        auto reply = probe->get("/api/app_get", adHeaders("2"));
        ASSERT_EQ(reply.status, 200u);
        auto app = nlohmann::json::parse(reply.body);
        EXPECT_EQ(app["msg"], "Success");
        servedForPause.insert(app["pro_code"].get<std::string>());
        std::string img = app["creative_img"];
        std::string prefix = "http://127.0.0.1:" + std::to_string(web->port()) + "/promo/media/";
        ASSERT_EQ(img.rfind(prefix, 0), 0u) << img;
        EXPECT_EQ(app["click_url"].get<std::string>().rfind("https://", 0), 0u);
    }
    EXPECT_EQ(servedForPause, std::set<std::string>{"jungle-dash"});  // the only pause ad

    auto picture = probe->get("/promo/media/reef-quest");
    EXPECT_EQ(picture.status, 200u);
    EXPECT_EQ(picture.headers["Content-Type"], "image/png");
    EXPECT_EQ(picture.body.rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(probe->get("/promo/media/..%2Fmanifest.json").status, 404u);

    auto report = [&](const std::string& action, const std::string& code,
                      const std::string& device) {
        auto h = adHeaders("1", device);
        h.erase("placementID");
        h.erase("creative");
        h["action"] = action;
        h["proCode"] = code;
        return probe->get("/api/app_statistics", h);
    };
    EXPECT_EQ(report("impression", "reef-quest", "dev-1").body, "Recorded");
    EXPECT_EQ(report("impression", "reef-quest", "dev-1").status, 200u);
    EXPECT_EQ(report("click", "reef-quest", "dev-1").status, 200u);
    EXPECT_EQ(report("impression", "reef-quest", "dev-2").status, 200u);
    EXPECT_EQ(report("purchase", "reef-quest", "dev-1").status, 400u);
    EXPECT_EQ(report("click", "no-such-ad", "dev-1").status, 404u);

    auto rows = web->stores().promo().stats();
    auto find = [&](const std::string& code, const std::string& device) {
        for (auto& r : rows)
            if (r.proCode == code && r.device == device) return r;
        return PromoCount{};
    };
    EXPECT_EQ(find("jungle-dash", "").served, 20);
    EXPECT_EQ(find("reef-quest", "").impressions, 3);
    EXPECT_EQ(find("reef-quest", "").clicks, 1);
    EXPECT_EQ(find("reef-quest", "").devices, 2);
    EXPECT_EQ(find("reef-quest", "dev-1").impressions, 2);
    EXPECT_EQ(find("reef-quest", "dev-2").impressions, 1);
    std::string table = PromoService::formatStats(rows);
    EXPECT_NE(table.find("reef-quest"), std::string::npos);
    EXPECT_NE(table.find("dev-2"), std::string::npos);
}

TEST_P(WebFixture, AdServerRefusesCallersWithoutTheirHeaders) {
    settings.promo.publishers = {"3f9a1c7e5b2d4f608a1e9c3b7d5f2a"};
    start();
    auto without = [&](const std::string& header) {
        auto h = adHeaders("1");
        h.erase(header);
        return probe->get("/api/app_get", h).status;
    };
    EXPECT_EQ(without("publisherID"), 400u);
    EXPECT_EQ(without("deviceId"), 400u);
    EXPECT_EQ(without("placementID"), 400u);
    auto h = adHeaders("7");
    EXPECT_EQ(probe->get("/api/app_get", h).status, 400u);
    h = adHeaders("1");
    h["publisherID"] = "someone-else";
    EXPECT_EQ(probe->get("/api/app_get", h).status, 403u);
}

// Replaces the manifest on every call. The stream is a temporary that closes at the end of the
// statement, so the file is complete before a load reads it. The image path goes into the JSON
// unescaped.
void writeManifest(const std::string& folder, const std::string& image) {
    std::ofstream(folder + "/manifest.json") << R"({"ads": [{"pro_code": "x", "image": ")" << image
                                             << R"(", "click_url": "https://example.com/x"}]})";
}

TEST(PromoCatalog, RefusesAManifestThatPointsOutsideItsFolder) {
    std::string root = test::scratchDir("promo");
    std::string folder = root + "/ads";
    std::filesystem::create_directories(folder);
    // The file outside the folder is a real picture, so only its place can be the reason for
    // refusing it.
    std::filesystem::copy_file(samplePromoFolder() + "/reef-quest.png", root + "/outside.png");
    std::filesystem::copy_file(samplePromoFolder() + "/reef-quest.png", folder + "/inside.png");
    // The link's own path lies inside the folder; its target does not, so looking at the path text
    // alone would miss it.
    std::filesystem::create_symlink(root + "/outside.png", folder + "/link.png");
    std::ofstream(folder + "/notes.png") << "not a picture";
    std::string error;
    for (const std::string& bad :
         std::vector<std::string>{"../outside.png", root + "/outside.png", "link.png",
                                  "sub/../../outside.png", "notes.png", "missing.png", ""}) {
        writeManifest(folder, bad);
        // Emptied for each case, so that a message from the case before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(PromoCatalog::load(folder, error)) << bad;
        EXPECT_NE(error.find("manifest.json"), std::string::npos) << error;
    }
    // The same picture loads from inside the folder with the other fields unchanged, which shows
    // that the refusals above came from the image path.
    writeManifest(folder, "inside.png");
    auto catalog = PromoCatalog::load(folder, error);
    ASSERT_TRUE(catalog) << error;
    EXPECT_EQ(catalog->ads.size(), 1u);
    EXPECT_TRUE(PromoCatalog::load(samplePromoFolder(), error)) << error;
}

INSTANTIATE_TEST_SUITE_P(Stores, WebFixture, ::testing::Values("sqlite", "redis"),
                         [](const auto& backend) { return backend.param; });

}  // namespace
}  // namespace hs::server
