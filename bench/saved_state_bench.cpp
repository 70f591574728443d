// What a frame's flush costs next to the bare SQLite transaction it boils down to.
#include "platform/saved_state.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Temporary directory that lasts as long as one benchmark run and takes its database files with
// it.
struct BenchDir {
    fs::path path;
    BenchDir() {
        // mkdtemp writes the final name over the X's, so it needs a writable buffer. If it fails,
        // path stays empty and the destructor has nothing to remove.
        std::string pattern = (fs::temp_directory_path() / "hs-saved-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~BenchDir() {
        // With an error_code, a failed removal is reported in ec rather than thrown out of the
        // destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// A frame's worth of statistics changing at once.
const std::array<std::string, 10> kKeys = {
    "stats.rounds",       "stats.wins",         "stats.seconds_hidden", "stats.times_found",
    "stats.best_streak",  "stats.coins",        "stats.rooms_visited",  "stats.seeker_rounds",
    "stats.hider_rounds", "stats.last_round_ms"};

void BM_SavedStateFlush10(benchmark::State& state) {
    // Declared before the store, so the store is destroyed first and its files are removed after
    // it.
    BenchDir dir;
    std::string error;
    auto store = hs::SavedState::open(dir.path / "saved.db", error);
    if (!store) {
        state.SkipWithError(error.c_str());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Round 1 writes 10 to 19 and round 2 writes 20 to 29, so no key is ever set to the value
        // it already has.
        for (int i = 0; i < 10; ++i) store->setInt(kKeys[i], round * 10 + i);
        if (!store->flush()) {
            state.SkipWithError("flush failed");
            break;
        }
    }
}

// The same rows through SQLite directly: same pragmas, same table, prepared statements.
void BM_RawSqliteTransaction10(benchmark::State& state) {
    BenchDir dir;
    const std::string file = (dir.path / "raw.db").string();
    sqlite3* db = nullptr;
    // In WAL mode with synchronous=NORMAL a commit appends to the log and leaves syncing to
    // checkpoints, so most timed commits don't wait for the disk.
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                     "CREATE TABLE saved_state(key TEXT PRIMARY KEY NOT NULL, "
                     "kind TEXT NOT NULL CHECK(kind IN ('int', 'string')), "
                     "value NOT NULL) WITHOUT ROWID",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that holds the message and must be closed. The
        // message is read first because closing frees it.
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v3(db, "BEGIN IMMEDIATE", -1, SQLITE_PREPARE_PERSISTENT, &begin, nullptr);
    sqlite3_prepare_v3(
        db,
        "INSERT INTO saved_state(key, kind, value) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
        -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    sqlite3_prepare_v3(db, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit, nullptr);
    int round = 0;
    for (auto _ : state) {
        ++round;
        bool ok = sqlite3_step(begin) == SQLITE_DONE;
        sqlite3_reset(begin);
        for (int i = 0; ok && i < 10; ++i) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying; kKeys and the literal
            // below outlive the statement.
            sqlite3_bind_text(upsert, 1, kKeys[i].data(), int(kKeys[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 2, "int", 3, SQLITE_STATIC);
            sqlite3_bind_int(upsert, 3, round * 10 + i);
            ok = sqlite3_step(upsert) == SQLITE_DONE;
            // A stepped statement must be reset before it can be bound again, so this runs even
            // when the step failed.
            sqlite3_reset(upsert);
        }
        ok = ok && sqlite3_step(commit) == SQLITE_DONE;
        sqlite3_reset(commit);
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    // sqlite3_close refuses a connection that still has open statements, so they are finalized
    // first.
    sqlite3_finalize(begin);
    sqlite3_finalize(upsert);
    sqlite3_finalize(commit);
    sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_SavedStateFlush10);
BENCHMARK(BM_RawSqliteTransaction10);

BENCHMARK_MAIN();
