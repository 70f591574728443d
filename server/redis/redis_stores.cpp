#include "server/redis/redis_stores.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <map>

namespace hs::server {

namespace {

// The largest value, 18446744073709551615, has exactly 20 digits. The same width is written out in
// the format below and in kAddScript, so all of them have to change together, and members already
// stored would no longer parse.
constexpr std::size_t kWidth = 20;  // digits of a 64-bit unsigned number

// Zero padding makes byte order agree with numeric order: unpadded, "10" would sort before "7".
// The buffer has one more byte for the terminator.
std::string fixedWidth(std::uint64_t value) {
    char text[kWidth + 1];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(value));
    return text;
}

// Higher scores first in byte order: the distance below the largest score.
std::string invertedScore(std::int64_t score) {
    // Score 200 gives a number 100 smaller than score 100 does, so it sorts first. The subtraction
    // is unsigned so that negative scores wrap instead of overflowing: -1 gives
    // 9223372036854775808, just behind score 0, and the lowest score gives the largest 64-bit
    // number.
    return fixedWidth(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                      static_cast<std::uint64_t>(score));
}

// Undoes invertedScore on the first 20 characters and ignores what follows. The view must hold at
// least that many, which top() checks before it calls.
std::int64_t scoreOf(std::string_view inverted) {
    std::uint64_t distance = 0;
    std::from_chars(inverted.data(), inverted.data() + kWidth, distance);
    return static_cast<std::int64_t>(
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - distance);
}

// Board 7 with part "rank" gives "hs:lb:7:rank". The number keeps these keys apart from
// "hs:lb:read:", "hs:lb:write:" and "hs:lb:boards", which have a word in that place.
std::string boardKey(std::int64_t board, std::string_view part) {
    return "hs:lb:" + std::to_string(board) + ":" + std::string(part);
}

// Shared by the two writes: KEYS[1] names hash, KEYS[2] rank set, KEYS[3] write counter,
// KEYS[4] players hash, KEYS[5] the players of rank members. Before a new entry of inverted
// score `inverted` on a board of at most `most` entries: false when the board is full and the
// entry would rank last (after the held ones of its score); else true, the board's last entry
// removed when it was full. The second result says whether it was full.
const std::string kMakeRoom = R"(
local function makeRoom(inverted, most)
  if redis.call('ZCARD', KEYS[2]) < most then return true, false end
  local last = redis.call('ZRANGE', KEYS[2], -1, -1)[1]
  if string.sub(last, 1, 20) <= inverted then return false, true end
  redis.call('ZREM', KEYS[2], last)
  local owner = redis.call('HGET', KEYS[5], last)
  if owner then
    redis.call('HDEL', KEYS[4], owner)
    redis.call('HDEL', KEYS[5], last)
  else
    redis.call('HDEL', KEYS[1], string.sub(last, 41))
  end
  return true, true
end
)";

// KEYS as kMakeRoom; ARGV: name, inverted score, most entries. 0 when not better than the
// name's own, 1 kept, 2 not kept (the board full), 3 kept in the last one's place.
const std::string kAddScript = kMakeRoom + R"(
local old = redis.call('HGET', KEYS[1], ARGV[1])
if old and string.sub(old, 1, 20) <= ARGV[2] then return 0 end
local full = false
if old then
  redis.call('ZREM', KEYS[2], old)
else
  local room
  room, full = makeRoom(ARGV[2], tonumber(ARGV[3]))
  if not room then return 2 end
end
local seq = redis.call('INCR', KEYS[3])
local member = ARGV[2] .. string.format('%020d', seq) .. ARGV[1]
redis.call('ZADD', KEYS[2], 0, member)
redis.call('HSET', KEYS[1], ARGV[1], member)
if full then return 3 end
return 1)";

// KEYS as kMakeRoom; ARGV: player, inverted score, name, most entries. The player's member
// always gives way to the new one. Results as kAddScript.
const std::string kPutScript = kMakeRoom + R"(
local old = redis.call('HGET', KEYS[4], ARGV[1])
local full = false
if old then
  redis.call('ZREM', KEYS[2], old)
  redis.call('HDEL', KEYS[5], old)
else
  local room
  room, full = makeRoom(ARGV[2], tonumber(ARGV[4]))
  if not room then return 2 end
end
local seq = redis.call('INCR', KEYS[3])
local member = ARGV[2] .. string.format('%020d', seq) .. ARGV[3]
redis.call('ZADD', KEYS[2], 0, member)
redis.call('HSET', KEYS[4], ARGV[1], member)
redis.call('HSET', KEYS[5], member, ARGV[1])
if full then return 3 end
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
const std::string kPromoRowsKey = "hs:promo:rows";  // fields of every ad's hash
std::string promoKey(const std::string& proCode) {
    return "hs:promo:ad:" + proCode;
}
// The counts per action of the devices past the cap.
std::string promoMoreKey(const std::string& proCode) {
    return "hs:promo:more:" + proCode;
}

// KEYS: ads set, the ad's hash, rows counter, the ad's hash of counts past the cap; ARGV: ad,
// field ("action device"), action, most rows. 1 when counted for the device, 0 when in the
// ad's total only. A counter not made yet is the rows already there.
const char* kPromoCountScript = R"(
redis.call('SADD', KEYS[1], ARGV[1])
if redis.call('HEXISTS', KEYS[2], ARGV[2]) == 1 then
  redis.call('HINCRBY', KEYS[2], ARGV[2], 1)
  return 1
end
local rows = redis.call('GET', KEYS[3])
if not rows then
  rows = 0
  for _, code in ipairs(redis.call('SMEMBERS', KEYS[1])) do
    rows = rows + redis.call('HLEN', 'hs:promo:ad:' .. code)
  end
  redis.call('SET', KEYS[3], rows)
end
if tonumber(rows) < tonumber(ARGV[4]) then
  redis.call('HINCRBY', KEYS[2], ARGV[2], 1)
  redis.call('INCR', KEYS[3])
  return 1
end
redis.call('HINCRBY', KEYS[4], ARGV[3], 1)
return 0)";

// Posts a job unless Redis is down; `failed` answers a job that threw.
template <typename Failed>
bool postUnlessDown(Redis& redis, Redis::Job job, Failed failed) {
    // On this path neither callback runs; the false return is the whole answer.
    if (!redis.up()) return false;
    return redis.post(std::move(job), [failed](const std::string&) { failed(); });
}

}  // namespace

// ---- leaderboard -------------------------------------------------------------------------

std::int64_t RedisLeaderboardStore::open(const LeaderboardCodes& codes) {
    // The keys go in the order the script reads them: read code, write code, counter. Two unknown
    // codes make a new board, and a pair already stored together gives its old number again, so
    // opening with the same codes after a restart is harmless.
    return redis_.call([&](RedisConnection& c) {
        return static_cast<std::int64_t>(
            c.command({"EVAL", kOpenScript, "3", "hs:lb:read:" + codes.read,
                       "hs:lb:write:" + writeCodeHash(codes.write), "hs:lb:boards"})
                .integer());
    });
}

// Runs a write script with the board's keys in kMakeRoom's order before `args`.
bool RedisLeaderboardStore::write(const std::string& script, std::int64_t board,
                                  std::vector<std::string> args, Done done) {
    return postUnlessDown(
        redis_,
        [script, board, args = std::move(args), done](RedisConnection& c) {
            std::vector<std::string> command{"EVAL",
                                             script,
                                             "5",
                                             boardKey(board, "names"),
                                             boardKey(board, "rank"),
                                             boardKey(board, "seq"),
                                             boardKey(board, "players"),
                                             boardKey(board, "owners")};
            command.insert(command.end(), args.begin(), args.end());
            long long result = c.command(command).integer();
            done(result >= 2 ? Stored::Full : Stored::Ok);
        },
        [done] { done(Stored::Failed); });
}

bool RedisLeaderboardStore::add(std::int64_t board, const std::string& name, std::int64_t score,
                                std::size_t maxEntries, Done done) {
    return write(kAddScript, board, {name, invertedScore(score), std::to_string(maxEntries)},
                 std::move(done));
}

bool RedisLeaderboardStore::put(std::int64_t board, const std::string& player,
                                const std::string& name, std::int64_t score, std::size_t maxEntries,
                                Done done) {
    return write(kPutScript, board,
                 {player, invertedScore(score), name, std::to_string(maxEntries)}, std::move(done));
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
            // True with no value means Redis answered and has no version for the package; false
            // means the read failed.
            done(true, r.isNil() ? std::nullopt : std::optional(r.text()));
        },
        [done] { done(false, std::nullopt); });
}

void RedisVersionStore::store(const std::string& package, const std::string& version) {
    redis_.call([&](RedisConnection& c) {
        // An empty version removes the field, so stored() finds nothing afterwards rather than an
        // empty text.
        if (version.empty())
            c.command({"HDEL", kVersionsKey, package});
        else
            c.command({"HSET", kVersionsKey, package, version});
    });
}

// ---- ads -----------------------------------------------------------------------------------

bool RedisPromoStore::count(const std::string& proCode, const std::string& device,
                            const std::string& action, std::size_t maxDeviceRows,
                            std::function<void(Counted)> done) {
    return postUnlessDown(
        redis_,
        [proCode, device, action, maxDeviceRows, done](RedisConnection& c) {
            // The field is the action, a space, then the device (which holds no space-free
            // guarantee, so it comes last and is taken whole).
            long long perDevice =
                c.command({"EVAL", kPromoCountScript, "4", kPromoCodesKey, promoKey(proCode),
                           kPromoRowsKey, promoMoreKey(proCode), proCode, action + " " + device,
                           action, std::to_string(maxDeviceRows)})
                    .integer();
            done(perDevice ? Counted::PerDevice : Counted::InTotalOnly);
        },
        [done] { done(Counted::Failed); });
}

std::vector<PromoCount> RedisPromoStore::stats() {
    return redis_.call([](RedisConnection& c) {
        RedisReply codes = c.command({"SMEMBERS", kPromoCodesKey});
        std::map<std::string, std::map<std::string, PromoCount>> byAd;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            std::string code = RedisReply::textOf(codes.element(i));
            auto add = [&](const std::string& device, const std::string& action,
                           const std::string& value) {
                long long n = 0;
                std::from_chars(value.data(), value.data() + value.size(), n);
                PromoCount& row = byAd[code][device];
                row.proCode = code;
                row.device = device;
                row.devices = 1;
                (action == "served"  ? row.served
                 : action == "click" ? row.clicks
                                     : row.impressions) += n;
            };
            RedisReply all = c.command({"HGETALL", promoKey(code)});
            for (std::size_t j = 0; j + 1 < all.size(); j += 2) {
                std::string field = RedisReply::textOf(all.element(j));
                auto space = field.find(' ');
                if (space == std::string::npos) continue;
                add(field.substr(space + 1), field.substr(0, space),
                    RedisReply::textOf(all.element(j + 1)));
            }
            RedisReply more = c.command({"HGETALL", promoMoreKey(code)});
            for (std::size_t j = 0; j + 1 < more.size(); j += 2)
                add(kMoreDevices, RedisReply::textOf(more.element(j)),
                    RedisReply::textOf(more.element(j + 1)));
        }
        std::vector<PromoCount> rows;
        std::size_t total = 0;
        for (auto& [code, devices] : byAd)
            for (auto& [device, row] : devices) PromoStore::addRow(rows, total, std::move(row));
        return rows;
    });
}

}  // namespace hs::server
