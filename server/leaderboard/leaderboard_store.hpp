#pragma once
// Where the leaderboard keeps its boards. The service validates requests and speaks the wire
// form; a store keeps the best score per name (older games) and the current score per player,
// and answers the top of a board.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/leaderboard/leaderboard_codes.hpp"

namespace hs::server {

struct LeaderboardEntry {
    std::string name;
    std::int64_t score = 0;
    std::string player;  // the entry's player id; empty for an entry kept by name
};

class LeaderboardStore {
public:
    virtual ~LeaderboardStore() = default;

    // The board of a pair of codes, made when new; throws StorageError when either code
    // already belongs to another board. For start-up and tools.
    virtual std::int64_t open(const LeaderboardCodes& codes) = 0;

    // Full: the board held `maxEntries` already, so a new entry took the place of the last
    // one, or was not kept when it would have ranked last itself.
    enum class Stored { Failed, Ok, Full };
    using Done = std::function<void(Stored)>;

    // Keeps the better of the stored and the given score (an equal score keeps the earlier
    // entry). A board keeps at most `maxEntries` entries, the best: callers without an account
    // cannot make it grow without end, and no list shows more than its top. `done` runs once
    // the write is durable, on any thread. Returns false, calling nothing, when the store is
    // too busy to take it.
    virtual bool add(std::int64_t board, const std::string& name, std::int64_t score,
                     std::size_t maxEntries, Done done) = 0;

    // The one entry of `player`: its name and score become these, up or down (the latest
    // write wins). Otherwise as add.
    virtual bool put(std::int64_t board, const std::string& player, const std::string& name,
                     std::int64_t score, std::size_t maxEntries, Done done) = 0;

    // The best `count` entries, best first, earlier entries first among equal scores. `done`
    // may run before this returns. Returns false, calling nothing, when too busy.
    virtual bool top(std::int64_t board, int count,
                     std::function<void(std::vector<LeaderboardEntry>)> done) = 0;

    // Deletes the entries shown as `name`, kept by name or a player's; how many there were.
    // For tools: it blocks. A server running on the store stops listing them within seconds.
    virtual std::int64_t remove(std::int64_t board, const std::string& name) = 0;

    // False while the store cannot be reached (its refusals and failures are then a 503).
    virtual bool reachable() const { return true; }
};

}  // namespace hs::server
