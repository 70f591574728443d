// The embedded leaderboard store skips writes that would change nothing, and only those.
#include <gtest/gtest.h>

#include <future>

#include "server/leaderboard/sqlite_leaderboard_store.hpp"
#include "support/scratch_dir.hpp"

namespace hs::server {
namespace {

class StoreFixture : public ::testing::Test {
protected:
    StoreFixture()
        : storage(Storage::fileIn(test::scratchDir("lb-store")), 1),
          store(storage),
          board(store.open(developmentCodes())) {}

    // Holds the one worker until the returned promise is set: writes queue up behind it.
    std::promise<void> holdWorker() {
        std::promise<void> release;
        auto waitFor = std::make_shared<std::shared_future<void>>(release.get_future().share());
        EXPECT_TRUE(storage.post([waitFor](Database&) { waitFor->wait(); }));
        return release;
    }
    std::vector<LeaderboardEntry> top() {
        std::vector<LeaderboardEntry> out;
        store.top(board, 10, [&](std::vector<LeaderboardEntry> entries) { out = entries; });
        return out;
    }
    static constexpr std::size_t kRoom = 100;  // never full here
    // The write's acknowledgement, set by whichever thread acknowledges it: true when stored.
    static LeaderboardStore::Done acknowledge(std::shared_ptr<std::promise<bool>> ack) {
        return [ack](LeaderboardStore::Stored s) {
            ack->set_value(s == LeaderboardStore::Stored::Ok);
        };
    }
    std::future<bool> put(const std::string& name, std::int64_t score) {
        auto ack = std::make_shared<std::promise<bool>>();
        EXPECT_TRUE(store.put(board, "p1", name, score, kRoom, acknowledge(ack)));
        return ack->get_future();
    }
    std::future<bool> add(const std::string& name, std::int64_t score, std::size_t room = kRoom) {
        auto ack = std::make_shared<std::promise<bool>>();
        EXPECT_TRUE(store.add(board, name, score, room, acknowledge(ack)));
        return ack->get_future();
    }
    static bool answered(std::future<bool>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    Storage storage;
    SqliteLeaderboardStore store;
    std::int64_t board;
};

TEST_F(StoreFixture, AnUnchangedScoreIsAcknowledgedWithoutAWriteAndAChangedOneWaitsForItsCommit) {
    ASSERT_TRUE(put("Zoe", 100).get());
    ASSERT_TRUE(add("ann", 50).get());
    auto release = holdWorker();
    struct Case {
        const char* what;
        std::function<std::future<bool>()> write;
        bool needsWrite;
    };
    const Case cases[] = {
        {"same balance and name", [&] { return put("Zoe", 100); }, false},
        {"lower score than the name's best", [&] { return add("ann", 40); }, false},
        {"equal to the name's best", [&] { return add("ann", 50); }, false},
        {"balance down", [&] { return put("Zoe", 90); }, true},
        {"new name for the player", [&] { return put("Zoe B", 100); }, true},
        {"better score", [&] { return add("ann", 60); }, true},
        {"a name never seen", [&] { return add("bob", 0); }, true},
    };
    std::vector<std::future<bool>> waiting;
    for (const Case& c : cases) {
        auto ack = c.write();
        EXPECT_EQ(answered(ack), !c.needsWrite) << c.what;
        if (answered(ack))
            EXPECT_TRUE(ack.get()) << c.what;
        else
            waiting.push_back(std::move(ack));
    }
    release.set_value();
    for (auto& ack : waiting) EXPECT_TRUE(ack.get());
}

// The held balance is only what was committed: a write of another balance still on its way
// would land after a skipped one and win, so the older balance must be written again.
TEST_F(StoreFixture, TheHeldBalanceAgainIsWrittenWhileAnotherBalanceIsOnItsWay) {
    ASSERT_TRUE(put("Zoe", 100).get());
    auto release = holdWorker();
    auto up = put("Zoe", 120);
    auto back = put("Zoe", 100);
    EXPECT_FALSE(answered(back));
    release.set_value();
    EXPECT_TRUE(up.get());
    EXPECT_TRUE(back.get());
    ASSERT_EQ(top().size(), 1u);
    EXPECT_EQ(top()[0].score, 100);
    // Nothing on its way any more: the same balance is skipped again.
    auto again = put("Zoe", 100);
    EXPECT_TRUE(answered(again));
}

// The held board tells a board far below its cap without counting the file, but the writes
// queued meanwhile count too: they fill it before any of them is held.
TEST_F(StoreFixture, WritesOnTheirWayCountTowardsTheBoardsCap) {
    ASSERT_TRUE(add("ann", 10, 3).get());
    ASSERT_TRUE(add("bob", 20, 3).get());
    auto release = holdWorker();
    std::vector<std::future<bool>> acks;
    for (const char* name : {"cat", "dan", "eve"}) acks.push_back(add(name, 30, 3));
    release.set_value();
    for (auto& ack : acks) ack.get();
    EXPECT_EQ(top().size(), 3u);
}

}  // namespace
}  // namespace hs::server
