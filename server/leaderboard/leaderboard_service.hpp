#pragma once
// The web leaderboard in the wire form the game uses:
//   GET /lb/{write code}/add/{name}/{score}   keeps the name's best score
//       ?player=ID&name=NAME                  ... or, from newer games, the player's one entry:
//                                             the latest score, shown under NAME. An entry
//                                             kept under an account's id is written only with
//                                             that account's access token (Bearer)
//   GET /lb/{read code}/xml/{count}           the top entries as XML <entry><name/><score/>
//       ?player=ID                            ... with that player's entry marked you="true"
// One board per pair of codes; a code no board has is 404 and never makes a board.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/core/log.hpp"
#include "server/core/throttled_log.hpp"
#include "server/core/worker_pool.hpp"
#include "server/http/address_write_limit.hpp"
#include "server/http/router.hpp"
#include "server/leaderboard/leaderboard_codes.hpp"
#include "server/leaderboard/leaderboard_store.hpp"

namespace hs::server {

struct LeaderboardSettings {
    LeaderboardCodes codes = developmentCodes();
    std::int64_t minScore = 0;
    std::int64_t maxScore = 2147483647;
    std::size_t maxNameBytes = 64;
    int maxListCount = 100;
    double writesPerAddressPerMinute = 60;  // no account needed: each may add a name's row
    // Entries the board keeps, the best; far more than any list shows.
    std::size_t maxEntries = 100000;
};

class LeaderboardService {
public:
    // Opens the board of the codes in force; throws StorageError.
    LeaderboardService(LeaderboardSettings settings, LeaderboardStore& store, Metrics& metrics);

    void addRoutes(Router& router);

    // The account an access token signs in (nullopt: none), called on `workers`: with it, an
    // entry whose id is an account's is written only from that account's own session, since
    // friends see each other's ids. Without it no entry is an account's.
    using AccountOfToken = std::function<std::optional<std::string>(const std::string& token)>;
    void checkOwnersWith(AccountOfToken accountOf, WorkerPool& workers);

    // The list reply: names and scores XML-escaped; the entry of player `you` (when not
    // empty) carries you="true".
    static std::string toXml(const std::vector<LeaderboardEntry>& entries,
                             const std::string& you = "");
    // A decimal integer with an optional "-", nothing else; nullopt otherwise.
    static std::optional<std::int64_t> parseScore(const std::string& text);

private:
    void addEntry(Request& request, Responder responder);
    void store(const std::string& player, const std::string& name, std::int64_t score,
               Responder responder);
    void list(Request& request, Responder responder);
    bool writeCodeMatches(const std::string& code) const;

    LeaderboardSettings settings_;
    LeaderboardStore& store_;
    std::int64_t board_ = 0;
    std::string writeHash_;
    std::shared_ptr<spdlog::logger> log_;
    AddressWriteLimit writeLimit_;
    Counter& full_;
    ThrottledLog fullLog_;
    AccountOfToken accountOf_;
    WorkerPool* workers_ = nullptr;
};

}  // namespace hs::server
