// A hostile account filling the database: every byte a player (or a friend challenging it)
// can make the server keep lies in its record, and the record has a quota. On both stores.
#include <gtest/gtest.h>

#include "../database/db_client.hpp"
#include "../database/db_fixture.hpp"

namespace hs::test {
namespace {

using nlohmann::json;

class RecordQuota : public DatabaseTest {};

TEST_P(RecordQuota, WritesThatWouldGrowARecordPastItsQuotaAreRefusedAndStoreNothing) {
    server::DatabaseSettings settings = unpacedSettings();
    settings.maxRecordBytes = 1024;
    start(settings);
    directory.befriend("1", "2");
    DbClient owner(server->port(), directory.tokenFor("1"));
    DbClient friendOfOwner(server->port(), directory.tokenFor("2"));
    auto code = [](const std::optional<json>& reply) {
        return reply && reply->contains("error") ? (*reply)["error"].value("code", "?") : "";
    };
    // Each leaf is its path (10 bytes) and its value (100): nine fit in 1,024 bytes.
    const std::string hundred(100, 'v');
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(code(owner.set("users/1/K" + std::to_string(i), hundred)), "") << i;
    struct Case {
        const char* what;
        bool byFriend;
        std::string path, value, code;
    };
    const Case cases[] = {
        {"one leaf more", false, "users/1/K9", hundred, "quota_exceeded"},
        {"a longer value over one that fits", false, "users/1/K0", std::string(150, 'v'),
         "quota_exceeded"},
        {"a value of the same size in place of another", false, "users/1/K0", std::string(100, 'w'),
         ""},
        {"a shorter value", false, "users/1/K1", "", ""},
        {"what fits once there is room", false, "users/1/K9", hundred, ""},
        {"a friend's challenge into the full record", true, "users/1/ChallengeData/ChallengeStatus",
         "NewChallenge", "quota_exceeded"},
    };
    int refused = 0;
    for (const Case& c : cases) {
        DbClient& writer = c.byFriend ? friendOfOwner : owner;
        EXPECT_EQ(code(writer.set(c.path, c.value)), c.code) << c.what;
        if (!c.code.empty()) ++refused;
    }
    // Nothing of a refused write was kept.
    EXPECT_EQ(owner.get("users/1/K0")->at("value"), std::string(100, 'w'));
    EXPECT_EQ(owner.get("users/1/ChallengeData")->at("value"), nullptr);
    // Another account has a record of its own.
    EXPECT_EQ(code(friendOfOwner.set("users/2/K0", hundred)), "");
    EXPECT_NE(metrics.render().find("database_writes_refused_total{reason=\"quota\"} " +
                                    std::to_string(refused)),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stores, RecordQuota, ::testing::Values("sqlite", "redis"),
                         [](const auto& backend) { return backend.param; });

}  // namespace
}  // namespace hs::test
