#pragma once
// The embedded leaderboard store: boards in the server's SQLite file, each board also held in
// rank order in memory (loaded when the board is opened), so listing never waits on a worker.
// Entries an operator's tool removes from the file are dropped from memory when a listing
// next finds, at most once a second, that the tool has recorded a removal.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "server/leaderboard/leaderboard_store.hpp"
#include "server/leaderboard/ranking.hpp"
#include "server/storage/storage.hpp"

namespace hs::server {

class SqliteLeaderboardStore : public LeaderboardStore {
public:
    // Creates the tables; throws StorageError.
    explicit SqliteLeaderboardStore(Storage& storage);

    std::int64_t open(const LeaderboardCodes& codes) override;
    bool add(std::int64_t board, const std::string& name, std::int64_t score,
             std::size_t maxEntries, Done done) override;
    bool put(std::int64_t board, const std::string& player, const std::string& name,
             std::int64_t score, std::size_t maxEntries, Done done) override;
    bool top(std::int64_t board, int count,
             std::function<void(std::vector<LeaderboardEntry>)> done) override;
    std::int64_t remove(std::int64_t board, const std::string& name) override;

private:
    static void createSchema(Database& db);
    static std::int64_t boardFor(Database& db, const LeaderboardCodes& codes);
    // Before a new entry of `score` on a board of `maxEntries`: removes the last entry when the
    // board is full and the new one beats it. Whether there is room, whether the board was
    // full, and the key (as Ranking keeps it) of the entry removed.
    struct Room {
        bool room = true, full = false;
        std::string removed;
        bool arriving = false;        // counted as arriving in the ranking until the write ends
        std::int64_t removedSeq = 0;  // the removed entry's write
    };
    static Room makeRoom(Database& db, std::int64_t board, std::int64_t score,
                         std::size_t maxEntries, Ranking& held);
    // The ranking of an opened board, or null.
    std::shared_ptr<Ranking> ranking(std::int64_t board) const;
    // Applies the removals recorded since the last look, on a worker, unless it looked lately.
    void catchUpOnRemovals();

    Storage& storage_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, std::shared_ptr<Ranking>> rankings_;
    std::atomic<std::int64_t> removalsSeen_{0};  // the last removal applied
    std::atomic<bool> lookingForRemovals_{false};
    std::atomic<std::chrono::steady_clock::rep> lastLook_{0};
};

}  // namespace hs::server
