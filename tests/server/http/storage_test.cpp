/*
 * Exercises the SQLite-backed Storage through its public calls on real files. call() runs a job
 * and gives its result or its exception back to the caller, while post() and postWrite() queue a
 * job and return whether it was accepted; stop() drains the queue. Together the tests pin down
 * what is committed, what is rolled back, and when a caller may rely on either.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "server/storage/storage.hpp"

namespace hs::server {
namespace {

std::string scratchDir(const std::string& name) {
    // The process id keeps runs at the same time apart. Leftovers are removed first, because ids
    // are reused and an old table would break a plain CREATE TABLE.
    auto dir = std::filesystem::temp_directory_path() /
               ("hs-storage-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST(Storage, KeepsOneWalFileAndBindsValuesNeverSplicing) {
    std::string dir = scratchDir("wal");
    Storage storage(Storage::fileIn(dir), 2);
    storage.call([](Database& db) {
        db.prepare("CREATE TABLE IF NOT EXISTS t (k TEXT PRIMARY KEY, v INTEGER)").run();
    });
    EXPECT_EQ(storage.call([](Database& db) {
        auto& s = db.prepare("PRAGMA journal_mode");
        s.bind();
        s.step();
        return s.text(0);
    }),
              "wal");

    // Spliced into the SQL, its quote would close the literal and the rest would drop the table.
    // Bound, it is just a key.
    const std::string hostile = "x'); DROP TABLE t; --";
    storage.call([&](Database& db) {
        db.transaction([&] {
            db.prepare("INSERT INTO t (k, v) VALUES (?, ?)").bind(hostile, 7).run();
            db.prepare("INSERT INTO t (k, v) VALUES (?, ?)").bind("plain", 8).run();
        });
    });
    auto count = storage.call([](Database& db) {
        auto& s = db.prepare("SELECT count(*), sum(v) FROM t");
        s.bind();
        s.step();
        return std::pair(s.integer(0), s.integer(1));
    });
    EXPECT_EQ(count.first, 2);
    // The sum 7 + 8 shows that both rows and the table survived.
    EXPECT_EQ(count.second, 15);
    EXPECT_TRUE(std::filesystem::exists(Storage::fileIn(dir)));
}

TEST(Storage, RollsBackAFailedTransactionAndReportsErrorsToTheCaller) {
    Storage storage(Storage::fileIn(scratchDir("rollback")), 1);
    storage.call([](Database& db) { db.prepare("CREATE TABLE t (k TEXT PRIMARY KEY)").run(); });
    // The second insert throws inside the transaction, so the first must vanish too, and the
    // exception has to reach this thread through call().
    EXPECT_THROW(storage.call([](Database& db) {
        db.transaction([&] {
            db.prepare("INSERT INTO t VALUES (?)").bind("a").run();
            db.prepare("INSERT INTO t VALUES (?)").bind("a").run();  // duplicate key
        });
    }),
                 StorageError);
    EXPECT_EQ(storage.call([](Database& db) {
        auto& s = db.prepare("SELECT count(*) FROM t");
        s.bind();
        s.step();
        return s.integer(0);
    }),
              0);
    // Bad SQL already fails in prepare(), before anything is run.
    EXPECT_THROW(storage.call([](Database& db) { db.prepare("SELEC nonsense"); }), StorageError);
}

TEST(Storage, FinishesQueuedJobsOnStopAndRefusesNewOnes) {
    Storage storage(Storage::fileIn(scratchDir("stop")), 2);
    std::atomic<int> done{0};
    // Fifty jobs of at least 200 microseconds are posted far faster than two workers finish them,
    // so stop() meets a queue that still has work.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(storage.post([&](Database&) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++done;
        }));
    storage.stop();
    EXPECT_EQ(done, 50);
    EXPECT_FALSE(storage.post([](Database&) {}));
}

TEST(Storage, BatchedWritesCommitTogetherAndAFailingOneIsUndoneAlone) {
    std::string file = Storage::fileIn(scratchDir("batch"));
    Storage storage(file, 1);
    Storage reader(file, 1);  // another connection: sees only what is committed
    storage.call([](Database& db) { db.prepare("CREATE TABLE t (k TEXT PRIMARY KEY)").run(); });
    auto count = [&] {
        return reader.call([](Database& db) {
            auto& s = db.prepare("SELECT count(*) FROM t");
            s.bind();
            s.step();
            return s.integer(0);
        });
    };

    // Hold the only worker so the writes queue up behind it and go as one batch.
    std::promise<void> release;
    // A shared future can be copied, so the job can hold it by value.
    auto held = release.get_future().share();
    ASSERT_TRUE(storage.post([held](Database&) { held.wait(); }));
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> outcomes;
    std::vector<std::int64_t> seenAtDone;
    const std::vector<std::string> keys = {"a", "b", "a", "c", "d"};  // the second "a" fails
    // With the worker held, all five are waiting when it is released. Otherwise a write could
    // commit alone and the counts seen in the callbacks would climb.
    for (const auto& key : keys)
        ASSERT_TRUE(storage.postWrite(
            [key](Database& db) { db.prepare("INSERT INTO t VALUES (?)").bind(key).run(); },
            [&, key](bool ok) {
                std::lock_guard lock(mutex);
                outcomes.emplace_back(key, ok);
                // reader has its own connection and worker, so this count does not wait for
                // storage's single worker.
                seenAtDone.push_back(count());
            }));
    release.set_value();
    // Returns after the queue is drained, so both vectors are complete and can be read without the
    // lock.
    storage.stop();

    std::vector<std::pair<std::string, bool>> expected = {
        {"a", true}, {"b", true}, {"a", false}, {"c", true}, {"d", true}};
    EXPECT_EQ(outcomes, expected);
    // Every write was already committed when its caller heard of it.
    EXPECT_EQ(seenAtDone, std::vector<std::int64_t>(keys.size(), 4));
    EXPECT_EQ(count(), 4);
}

TEST(Storage, NamesTheFileItCannotOpen) {
    try {
        // The constructor itself must throw; FAIL() is reached only if it does not.
        Storage storage("/nonexistent-dir/x/server.sqlite3");
        FAIL();
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/x/server.sqlite3"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace hs::server
