#pragma once
// One board held in memory in rank order, so the top of a board is read without a trip to
// the disk. Thread-safe: the storage workers update it after each commit while the event loop
// reads it.
#include <cstdint>
#include <set>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "server/leaderboard/leaderboard_store.hpp"

namespace hs::server {

class Ranking {
public:
    // What a committed write did besides its own entry: the entry it put out of a full board
    // (as written at `removedSeq`) and whether it was let in by tryArrive. Reported with the
    // write as one step, so a board's count is never seen half way.
    struct Settled {
        std::string removed;  // "n" + name or "p" + player id; empty for none
        std::int64_t removedSeq = 0;
        bool arrived = false;
    };
    // Records a name's score reached at `seq` (the write order) if it beats what is held.
    void offer(const std::string& name, std::int64_t score, std::int64_t seq, const Settled& with);
    void offer(const std::string& name, std::int64_t score, std::int64_t seq);
    // Records a player's name and score written at `seq`, if no later write is held.
    void replace(const std::string& player, const std::string& name, std::int64_t score,
                 std::int64_t seq, const Settled& with);
    void replace(const std::string& player, const std::string& name, std::int64_t score,
                 std::int64_t seq);
    // A write that stored no entry of its own.
    void settle(const Settled& with);
    // Lets one more new entry in while the held entries and those let in and not yet reported
    // are fewer than `most`: one commit may carry many, and workers commit side by side.
    bool tryArrive(std::size_t most);
    // Drops the entries shown as `name` written at `seq` or before; a later write stays.
    void removeShown(const std::string& name, std::int64_t seq);
    // Whether a name already holds at least `score`: adding it would store nothing.
    bool holdsAtLeast(const std::string& name, std::int64_t score) const;
    // Before a player's write: false when the held name and score are these and no write of
    // that player is still on its way (a later commit of another balance would otherwise win);
    // else the write is counted as on its way until finishPut.
    bool startPut(const std::string& player, const std::string& name, std::int64_t score);
    // After a started write committed (and was replaced in) or failed.
    void finishPut(const std::string& player);
    std::vector<LeaderboardEntry> top(int count) const;
    std::size_t size() const;

private:
    struct Held {
        std::int64_t score, seq;
        std::string name;  // shown
    };
    // Best first: higher score, then the earlier seq. Entries are keyed "n" + name (kept by
    // name) or "p" + player id.
    using Key = std::tuple<std::int64_t, std::int64_t, std::string>;  // -score, seq, key

    void put(const std::string& key, Held held);
    // Under the lock: the removal and arrival of a write's report.
    void settleLocked(const Settled& with);
    // Whether a reported write of `key` at `seq` was removed before it was reported.
    bool removedBefore(const std::string& key, std::int64_t seq);

    mutable std::shared_mutex mutex_;
    std::size_t arriving_ = 0;  // let in by tryArrive, not yet reported
    std::unordered_map<std::string, Held> byKey_;
    std::set<Key> order_;
    std::unordered_map<std::string, int> putsOnTheirWay_;              // by player key
    std::unordered_map<std::string, std::int64_t> removedUnreported_;  // key: its write's seq
};

}  // namespace hs::server
