#pragma once
// The web services' stores in the Redis that every server process of a cluster shares. Each
// refuses at once (the caller answers 503) while Redis is down, and answers a write only
// after Redis has it, which with the cluster's append-only file means on disk.
#include <mutex>

#include "server/leaderboard/leaderboard_store.hpp"
#include "server/promo/promo_store.hpp"
#include "server/redis/redis_client.hpp"
#include "server/version/version_store.hpp"

namespace hs::server {

// Boards as a sorted set per board whose members sort in rank order by themselves (the
// inverted score and the write order, fixed width, then the name), and a hash of each name's
// member, so "keep the best, the earlier one wins a tie" is one script.
class RedisLeaderboardStore final : public LeaderboardStore {
public:
    explicit RedisLeaderboardStore(Redis& redis) : redis_(redis) {}

    std::int64_t open(const LeaderboardCodes& codes) override;
    bool add(std::int64_t board, const std::string& name, std::int64_t score,
             std::size_t maxEntries, Done done) override;
    bool put(std::int64_t board, const std::string& player, const std::string& name,
             std::int64_t score, std::size_t maxEntries, Done done) override;
    bool top(std::int64_t board, int count,
             std::function<void(std::vector<LeaderboardEntry>)> done) override;
    std::int64_t remove(std::int64_t board, const std::string& name) override;

    bool reachable() const override { return redis_.up(); }

private:
    bool write(const std::string& script, std::int64_t board, std::vector<std::string> args,
               Done done);
    Redis& redis_;
};

// One hash of package -> version.
class RedisVersionStore final : public VersionStore {
public:
    explicit RedisVersionStore(Redis& redis) : redis_(redis) {}

    bool stored(const std::string& package, Found done) override;
    void store(const std::string& package, const std::string& version) override;

    bool reachable() const override { return redis_.up(); }

private:
    Redis& redis_;
};

// A hash of counts per ad ("action device" -> count) and the set of ads counted.
class RedisPromoStore final : public PromoStore {
public:
    explicit RedisPromoStore(Redis& redis) : redis_(redis) {}

    bool count(const std::string& proCode, const std::string& device, const std::string& action,
               std::size_t maxDeviceRows, std::function<void(Counted)> done) override;
    std::vector<PromoCount> stats() override;

    bool reachable() const override { return redis_.up(); }

private:
    Redis& redis_;
};

}  // namespace hs::server
