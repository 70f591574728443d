// The SQLite store: what a write replaces, what a read gathers, and that values survive a
// restart and everything acknowledged survives a kill -9.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <future>

#include "db_client.hpp"
#include "db_fixture.hpp"

namespace hs::test {
namespace {

using nlohmann::json;
using server::DbRead;
using server::SqliteDatabaseStore;
using server::Storage;

class StoreTest : public ::testing::Test {
protected:
    std::string dir = scratchDir("db-store");

    static void set(SqliteDatabaseStore& store, const std::string& path, const std::string& v) {
        std::promise<server::DatabaseStore::Written> done;
        store.set(path, v, std::nullopt,
                  [&](server::DatabaseStore::Written w) { done.set_value(w); });
        ASSERT_EQ(done.get_future().get(), server::DatabaseStore::Written::Ok);
    }
    static DbRead get(SqliteDatabaseStore& store, const std::string& path) {
        std::promise<DbRead> done;
        store.get(path, [&](DbRead r) { done.set_value(std::move(r)); });
        return done.get_future().get();
    }
};

// Reads come from the copy in memory, or from the file once the copy outgrows its limit
// (here: at the sixth value).
class StoreReads : public StoreTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(StoreReads, AWriteReplacesWhatLayBelowAndAnyLeafAboveAndReadsGatherObjects) {
    Storage storage(Storage::fileIn(dir), 2);
    // The 3 is the most leaves one read may gather, and the parameter is the memory limit for the
    // copy.
    SqliteDatabaseStore store(storage, 3, GetParam());
    set(store, "users/1/ChallengeData/SenderID", "myid");
    set(store, "users/1/ChallengeData/ServerConfig", "serverconfig");
    set(store, "users/1-2/X", "neighbour");  // '-' sorts before '/': outside users/1's range
    set(store, "users/10/X", "neighbour");
    EXPECT_EQ(*get(store, "users/1").value,
              json({{"ChallengeData", {{"SenderID", "myid"}, {"ServerConfig", "serverconfig"}}}}));
    EXPECT_EQ(get(store, "users/1/ChallengeData/SenderID").value, json("myid"));
    // A path with nothing at or below it is not an error: the status is Ok and the value is
    // absent.
    EXPECT_FALSE(get(store, "users/1/Nothing").value);
    EXPECT_EQ(get(store, "users/1/Nothing").status, DbRead::Status::Ok);

    set(store, "users/1/ChallengeData", "flat");  // replaces the two leaves below
    EXPECT_EQ(*get(store, "users/1").value, json({{"ChallengeData", "flat"}}));
    set(store, "users/1/ChallengeData/SenderID/Deeper", "d");  // replaces the leaf above
    // A path is either a string or a parent, so writing two levels below "flat" removes that
    // string and builds the objects in between.
    EXPECT_EQ(*get(store, "users/1").value,
              json({{"ChallengeData", {{"SenderID", {{"Deeper", "d"}}}}}}));
    EXPECT_EQ(get(store, "users/1-2/X").value, json("neighbour"));
    EXPECT_EQ(get(store, "users/10/X").value, json("neighbour"));
    // More leaves below a path than a read may gather.
    set(store, "users/2/A", "a");
    set(store, "users/2/B", "b");
    set(store, "users/2/C", "c");
    // Three leaves are exactly the limit and still read; the fourth makes the same read TooLarge.
    EXPECT_EQ(get(store, "users/2").status, DbRead::Status::Ok);
    set(store, "users/2/D", "d");
    EXPECT_EQ(get(store, "users/2").status, DbRead::Status::TooLarge);
}

// The first limit is 268435456 bytes, far more than these few values fill. The second is 450,
// which the test outgrows on the way, so the same expectations cover both sources.
INSTANTIATE_TEST_SUITE_P(InMemoryOrFromTheFile, StoreReads,
                         ::testing::Values(std::size_t(256) << 20, std::size_t(5 * 90)));

TEST_F(StoreTest, ValuesSurviveARestartOfTheService) {
    TestDirectory directory;
    server::Metrics metrics;
    std::string token = directory.tokenFor("1");
    {
        DbServer first(dir, unpacedSettings(), metrics, directory);
        DbClient client(first.port(), token);
        ASSERT_EQ(client.set("users/1/PlayerName", "Ann")->value("ok", false), true);
        ASSERT_EQ(client.set("users/1/ChallengeData/SenderID", "myid")->value("ok", false), true);
    }
    DbServer second(dir, unpacedSettings(), metrics, directory);
    DbClient client(second.port(), token);
    // The first client's leaving also marked the account "Offline" (its last connection).
    EXPECT_EQ(client.get("users/1")->at("value"),
              json({{"PlayerName", "Ann"},
                    {"OnlineStatus", "Offline"},
                    {"ChallengeData", {{"SenderID", "myid"}}}}));
    // And a new subscriber's first report is the kept value.
    client.send({{"op", "sub"}, {"id", 99}, {"path", "users/1/PlayerName"}});
    EXPECT_EQ(client.report()->at("value"), "Ann");
}

TEST_F(StoreTest, NothingAcknowledgedIsLostWhenTheServerIsKilled) {
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    pid_t child = fork();
    if (child == 0) {
        close(acks[0]);
        Storage storage(Storage::fileIn(dir), 2);
        SqliteDatabaseStore store(storage);
        // Writes keep coming until the kill; each is reported once it is acknowledged.
        for (int i = 0;; ++i)
            store.set("users/1/K" + std::to_string(i), std::to_string(i), std::nullopt,
                      [fd = acks[1], i](server::DatabaseStore::Written w) {
                          if (w != server::DatabaseStore::Written::Ok) return;
                          std::string line = std::to_string(i) + "\n";
                          if (write(fd, line.data(), line.size()) < 0) _exit(3);
                      });
    }
    close(acks[1]);
    std::set<int> acknowledged;
    std::string pending;
    char buffer[4096];
    while (acknowledged.size() < 2000) {
        ssize_t n = read(acks[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        pending.append(buffer, n);
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            acknowledged.insert(std::stoi(pending.substr(0, nl)));
            pending.erase(0, nl + 1);
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    while (true) {  // acknowledgements written before the kill landed
        ssize_t n = read(acks[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, n);
    }
    close(acks[0]);
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        acknowledged.insert(std::stoi(pending.substr(0, nl)));
        pending.erase(0, nl + 1);
    }

    Storage storage(Storage::fileIn(dir), 1);
    SqliteDatabaseStore store(storage, 1000000);
    auto all = get(store, "users/1");
    ASSERT_TRUE(all.value);
    for (int i : acknowledged)
        ASSERT_EQ(all.value->value("K" + std::to_string(i), ""), std::to_string(i))
            << "acknowledged but lost: K" << i << " of " << acknowledged.size();
}

}  // namespace
}  // namespace hs::test
