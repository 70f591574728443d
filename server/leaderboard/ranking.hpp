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

// What a committed write of a full board changed besides its own entry, applied with it
// in one step so that the count never seems short: the entry it removed to make room (its
// key, "n" + name or "p" + player id, and seq; an empty key for none), also when that
// entry's own commit is reported only later, and whether it counted as arriving.
struct SettledWrite {
    std::string removedKey;
    std::int64_t removedSeq = 0;
    bool arriving = false;
};

class Ranking {
public:
    using Settled = SettledWrite;
    // Records a name's score reached at `seq` (the write order) if it beats what is held.
    void offer(const std::string& name, std::int64_t score, std::int64_t seq,
               const Settled& settled = {});
    // Records a player's name and score written at `seq`, if no later write is held.
    void replace(const std::string& player, const std::string& name, std::int64_t score,
                 std::int64_t seq, const Settled& settled = {});
    // A write that stored no entry (it failed, or changed nothing).
    void settle(const Settled& settled);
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
    // A new entry written and not yet committed: held in by a board's cap with the rest (one
    // commit may carry many) until its write is settled.
    void arriving();
    std::size_t sizeWithArriving() const;

private:
    struct Held {
        std::int64_t score, seq;
        std::string name;  // shown
    };
    // Best first: higher score, then the earlier seq. Entries are keyed "n" + name (kept by
    // name) or "p" + player id.
    using Key = std::tuple<std::int64_t, std::int64_t, std::string>;  // -score, seq, key

    void put(const std::string& key, Held held);
    void settleLocked(const Settled& settled);

    // Entries removed before their commit was reported: key -> the seq removed.
    std::unordered_map<std::string, std::int64_t> gone_;

    mutable std::shared_mutex mutex_;
    std::size_t arriving_ = 0;
    std::unordered_map<std::string, Held> byKey_;
    std::set<Key> order_;
    std::unordered_map<std::string, int> putsOnTheirWay_;  // by player key
};

}  // namespace hs::server
