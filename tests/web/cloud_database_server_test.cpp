// The game's cloud database client against our own database service in process, with a real
// account's ID token: the client's ops and the server's replies and reports must meet.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/main_thread.hpp"
#include "platform/services/server_cloud_database.hpp"
#include "server/web/web_services.hpp"
#include "support/http_probe.hpp"
#include "support/scratch_dir.hpp"

namespace hs::test {
namespace {

using nlohmann::json;

// Uses one client for a subscription, two writes and two reads, then checks that the service kept
// their order and that all of it travelled over one connection.
TEST(CloudDatabaseAgainstTheServer, SetsReadsAndSubscriptionsMeetTheService) {
    std::string dir = scratchDir("cloud-db-server");
    server::WebSettings settings;
    // Port 0 lets the system pick a free port; the real one is read back through web.port().
    settings.http.port = 0;
    settings.http.accessLog = false;
    settings.accounts.passwordCost = {1, 8};
    server::Metrics metrics;
    server::WebServices web(settings, dir, metrics);
    std::string error;
    ASSERT_TRUE(web.start(error)) << error;
    HttpProbe probe(web.port());
    const char* form = "application/x-www-form-urlencoded";
    // In form encoding the plus sign is a space, so the password is "correct horse" here and in
    // the token request below.
    std::string id =
        json::parse(
            probe.request("POST", "/accounts", "username=ann&password=correct+horse", form).body)
            .value("user_id", "");
    // The password buys an access token, and /auth/signin trades that for the ID token the
    // database client presents.
    auto access =
        json::parse(probe
                        .request("POST", "/oauth/token",
                                 "grant_type=password&username=ann&password=correct+horse", form)
                        .body);
    auto user = json::parse(probe
                                .request("POST", "/auth/signin",
                                         json{{"access_token", access["access_token"]}}.dump(),
                                         "application/json")
                                .body);
    auto tokens = std::make_shared<IdTokenStore>();
    tokens->set(user.value("id_token", ""));

    ServerCloudDatabase db(tokens);
    db.setDatabaseUrl("http://127.0.0.1:" + std::to_string(web.port()));
    const std::string slot = "users/" + id + "/ChallengeData/";
    std::vector<std::string> reported;
    // Subscribed before the writes, so the first report is the empty state. Errors go into the
    // same list, where they would break the comparison below.
    db.subscribe(slot + "ChallengeStatus", [&](const ValueChange& change) {
        reported.push_back(change.error.empty() ? change.snapshot.text() : "error " + change.error);
    });
    db.setValue(slot + "ChallengeStatus", "Free");
    db.setValue(slot + "ChallengeStatus", "NewChallenge");
    std::optional<DatabaseRead> read, record;
    db.readOnce(slot + "ChallengeStatus", [&](const DatabaseRead& r) { read = r; });
    // Reads the parent of the written path, to show that the two writes built a nested record.
    db.readOnce("users/" + id, [&](const DatabaseRead& r) { record = r; });

    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for both reads and all three reports; the five-second limit turns a lost reply into a
    // failure, not a hang.
    while ((!read || !record || reported.size() < 3) && std::chrono::steady_clock::now() < until) {
        MainThreadQueue::drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // First the value before the writes (none), then each change, in the order written.
    EXPECT_EQ(reported, (std::vector<std::string>{"", "Free", "NewChallenge"}));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->completed()) << read->error;
    EXPECT_EQ(read->snapshot.text(), "NewChallenge");
    ASSERT_TRUE(record);
    // The whole record is compared, so a stray key anywhere under the user would fail too.
    EXPECT_EQ(record->snapshot.value,
              json({{"ChallengeData", {{"ChallengeStatus", "NewChallenge"}}}}));
    EXPECT_EQ(db.connections(), 1);
    web.stop();
}

}  // namespace
}  // namespace hs::test
