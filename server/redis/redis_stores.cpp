#include "server/redis/redis_stores.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <map>

namespace hs::server {

namespace {

constexpr std::size_t kWidth = 20;  // digits of a 64-bit unsigned number

std::string fixedWidth(std::uint64_t value) {
    char text[kWidth + 1];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(value));
    return text;
}

// Higher scores first in byte order: the distance below the largest score.
std::string invertedScore(std::int64_t score) {
    return fixedWidth(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                      static_cast<std::uint64_t>(score));
}

std::int64_t scoreOf(std::string_view inverted) {
    std::uint64_t distance = 0;
    std::from_chars(inverted.data(), inverted.data() + kWidth, distance);
    return static_cast<std::int64_t>(
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - distance);
}

std::string boardKey(std::int64_t board, std::string_view part) {
    return "hs:lb:" + std::to_string(board) + ":" + std::string(part);
}

// KEYS: names hash, rank set, write counter; ARGV: name, inverted score. 1 when kept.
const char* kAddScript = R"(
local old = redis.call('HGET', KEYS[1], ARGV[1])
if old and string.sub(old, 1, 20) <= ARGV[2] then return 0 end
if old then redis.call('ZREM', KEYS[2], old) end
local seq = redis.call('INCR', KEYS[3])
local member = ARGV[2] .. string.format('%020d', seq) .. ARGV[1]
redis.call('ZADD', KEYS[2], 0, member)
redis.call('HSET', KEYS[1], ARGV[1], member)
return 1)";

// KEYS: players hash, rank set, write counter, player names hash; ARGV: player, inverted
// score, name. The player's member always gives way to the new one.
const char* kPutScript = R"(
local old = redis.call('HGET', KEYS[1], ARGV[1])
if old then redis.call('ZREM', KEYS[2], old) end
local seq = redis.call('INCR', KEYS[3])
local member = ARGV[2] .. string.format('%020d', seq) .. ARGV[3]
redis.call('ZADD', KEYS[2], 0, member)
redis.call('HSET', KEYS[1], ARGV[1], member)
redis.call('HSET', KEYS[4], member, ARGV[1])
if old then redis.call('HDEL', KEYS[4], old) end
return 1)";

// KEYS: names hash, rank set, players hash, player names hash; ARGV: name. Removes the
// name's entry and the players' entries shown under it (a member ends in the name after two
// fixed-width numbers); how many.
const char* kRemoveScript = R"(
local removed = 0
local member = redis.call('HGET', KEYS[1], ARGV[1])
if member then
  redis.call('ZREM', KEYS[2], member)
  redis.call('HDEL', KEYS[1], ARGV[1])
  removed = 1
end
for _, m in ipairs(redis.call('HKEYS', KEYS[4])) do
  if string.sub(m, 41) == ARGV[1] then
    redis.call('HDEL', KEYS[3], redis.call('HGET', KEYS[4], m))
    redis.call('HDEL', KEYS[4], m)
    redis.call('ZREM', KEYS[2], m)
    removed = removed + 1
  end
end
return removed)";

// KEYS: board of the read code, board of the write hash, board counter. The board, or an
// error when the codes belong to different boards.
const char* kOpenScript = R"(
local byRead = redis.call('GET', KEYS[1])
local byWrite = redis.call('GET', KEYS[2])
if byRead and byRead == byWrite then return tonumber(byRead) end
if byRead or byWrite then
  return redis.error_reply('one of the leaderboard codes already belongs to another board; ' ..
                           'make a fresh pair with `admin leaderboard-codes --new`')
end
local id = redis.call('INCR', KEYS[3])
redis.call('SET', KEYS[1], id)
redis.call('SET', KEYS[2], id)
return id)";

const std::string kVersionsKey = "hs:versions";
const std::string kPromoCodesKey = "hs:promo:ads";
std::string promoKey(const std::string& proCode) {
    return "hs:promo:ad:" + proCode;
}

// Posts a job unless Redis is down; `failed` answers a job that threw.
template <typename Failed>
bool postUnlessDown(Redis& redis, Redis::Job job, Failed failed) {
    if (!redis.up()) return false;
    return redis.post(std::move(job), [failed](const std::string&) { failed(); });
}

}  // namespace

// ---- leaderboard -------------------------------------------------------------------------

std::int64_t RedisLeaderboardStore::open(const LeaderboardCodes& codes) {
    return redis_.call([&](RedisConnection& c) {
        return static_cast<std::int64_t>(
            c.command({"EVAL", kOpenScript, "3", "hs:lb:read:" + codes.read,
                       "hs:lb:write:" + writeCodeHash(codes.write), "hs:lb:boards"})
                .integer());
    });
}

bool RedisLeaderboardStore::add(std::int64_t board, const std::string& name, std::int64_t score,
                                std::function<void(bool ok)> done) {
    return postUnlessDown(
        redis_,
        [board, name, score, done](RedisConnection& c) {
            c.command({"EVAL", kAddScript, "3", boardKey(board, "names"), boardKey(board, "rank"),
                       boardKey(board, "seq"), name, invertedScore(score)});
            done(true);
        },
        [done] { done(false); });
}

bool RedisLeaderboardStore::put(std::int64_t board, const std::string& player,
                                const std::string& name, std::int64_t score,
                                std::function<void(bool ok)> done) {
    return postUnlessDown(
        redis_,
        [board, player, name, score, done](RedisConnection& c) {
            c.command({"EVAL", kPutScript, "4", boardKey(board, "players"), boardKey(board, "rank"),
                       boardKey(board, "seq"), boardKey(board, "owners"), player,
                       invertedScore(score), name});
            done(true);
        },
        [done] { done(false); });
}

bool RedisLeaderboardStore::top(std::int64_t board, int count,
                                std::function<void(std::vector<LeaderboardEntry>)> done) {
    return postUnlessDown(
        redis_,
        [board, count, done](RedisConnection& c) {
            RedisReply r =
                c.command({"ZRANGE", boardKey(board, "rank"), "0", std::to_string(count - 1)});
            std::vector<LeaderboardEntry> entries;
            std::vector<std::string> members;
            for (std::size_t i = 0; i < r.size(); ++i) {
                std::string member = RedisReply::textOf(r.element(i));
                if (member.size() < 2 * kWidth) continue;
                entries.push_back({member.substr(2 * kWidth), scoreOf(member), {}});
                members.push_back(std::move(member));
            }
            // Which of them are players' entries, and whose.
            if (!members.empty()) {
                std::vector<std::string> ask{"HMGET", boardKey(board, "owners")};
                ask.insert(ask.end(), members.begin(), members.end());
                RedisReply owners = c.command(ask);
                for (std::size_t i = 0; i < owners.size() && i < entries.size(); ++i)
                    if (owners.element(i)->type != REDIS_REPLY_NIL)
                        entries[i].player = RedisReply::textOf(owners.element(i));
            }
            done(std::move(entries));
        },
        // A dropped answer is a 500: the responder is gone with the job.
        [] {});
}

std::int64_t RedisLeaderboardStore::remove(std::int64_t board, const std::string& name) {
    return redis_.call([&](RedisConnection& c) {
        return c
            .command({"EVAL", kRemoveScript, "4", boardKey(board, "names"), boardKey(board, "rank"),
                      boardKey(board, "players"), boardKey(board, "owners"), name})
            .integer();
    });
}

// ---- versions ------------------------------------------------------------------------------

bool RedisVersionStore::stored(const std::string& package, Found done) {
    return postUnlessDown(
        redis_,
        [package, done](RedisConnection& c) {
            RedisReply r = c.command({"HGET", kVersionsKey, package});
            done(true, r.isNil() ? std::nullopt : std::optional(r.text()));
        },
        [done] { done(false, std::nullopt); });
}

void RedisVersionStore::store(const std::string& package, const std::string& version) {
    redis_.call([&](RedisConnection& c) {
        if (version.empty())
            c.command({"HDEL", kVersionsKey, package});
        else
            c.command({"HSET", kVersionsKey, package, version});
    });
}

// ---- ads -----------------------------------------------------------------------------------

bool RedisPromoStore::count(const std::string& proCode, const std::string& device,
                            const std::string& action, std::function<void(bool ok)> done) {
    return postUnlessDown(
        redis_,
        [proCode, device, action, done](RedisConnection& c) {
            // The field is the action, a space, then the device (which holds no space-free
            // guarantee, so it comes last and is taken whole).
            c.pipeline({{"SADD", kPromoCodesKey, proCode},
                        {"HINCRBY", promoKey(proCode), action + " " + device, "1"}});
            done(true);
        },
        [done] { done(false); });
}

std::vector<PromoCount> RedisPromoStore::stats() {
    return redis_.call([](RedisConnection& c) {
        RedisReply codes = c.command({"SMEMBERS", kPromoCodesKey});
        std::map<std::string, std::map<std::string, PromoCount>> byAd;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            std::string code = RedisReply::textOf(codes.element(i));
            RedisReply all = c.command({"HGETALL", promoKey(code)});
            for (std::size_t j = 0; j + 1 < all.size(); j += 2) {
                std::string field = RedisReply::textOf(all.element(j));
                auto space = field.find(' ');
                if (space == std::string::npos) continue;
                std::string action = field.substr(0, space), device = field.substr(space + 1);
                long long n = 0;
                std::string value = RedisReply::textOf(all.element(j + 1));
                std::from_chars(value.data(), value.data() + value.size(), n);
                PromoCount& row = byAd[code][device];
                row.proCode = code;
                row.device = device;
                row.devices = 1;
                (action == "served"  ? row.served
                 : action == "click" ? row.clicks
                                     : row.impressions) += n;
            }
        }
        std::vector<PromoCount> rows;
        std::size_t total = 0;
        for (auto& [code, devices] : byAd)
            for (auto& [device, row] : devices) PromoStore::addRow(rows, total, std::move(row));
        return rows;
    });
}

}  // namespace hs::server
