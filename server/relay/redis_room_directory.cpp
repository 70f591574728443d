/*
 * Keeps in Redis which process of a cluster owns each room name, and what each process's lobbies
 * hold. A request goes through post as a job on a Redis connection; the job puts its result into
 * answers_ under the mutex, and deliver later runs it on the thread that calls deliver. An owner
 * counts while its entry in the live set has not run out, so sync, which renews that entry, has to
 * keep being called, and so does deliver, which lets the next sync begin.
 */
#include "server/relay/redis_room_directory.hpp"

#include <set>

#include <nlohmann/json.hpp>

namespace hs::server::relay {

namespace {

// A sorted set with a process's address as member and, as score, the Redis time in milliseconds at
// which its liveness ends. With liveSeconds 3, a renewal at 10000 scores 13000, and the process
// counts as live up to and including 13000.
const std::string kLiveKey = "hs:relay:live";

// Keys hold the game version with its length, so no version or name can reach another's key.
std::string versioned(std::string_view kind, const std::string& version) {
    // Version "1.2" of kind "room" gives "hs:room:3:1.2". Without the length, version "1" with
    // name "2:x" and version "1:2" with name "x" would both end in "1:2:x"; with it they end in
    // "1:1:2:x" and "3:1:2:x".
    return "hs:" + std::string(kind) + ":" + std::to_string(version.size()) + ":" + version;
}
std::string roomKey(const std::string& version, const std::string& name) {
    return versioned("room", version) + ":" + name;
}

// Redis's own clock decides liveness, so the processes' clocks need not agree.
constexpr const char* kNow =
    "local t = redis.call('TIME') "
    "local now = t[1] * 1000 + math.floor(t[2] / 1000) ";

// KEYS: room, live set; ARGV: self, "claim" or "find". The owner, or false.
const std::string kOwnerScript = std::string(kNow) + R"(
local owner = redis.call('GET', KEYS[1])
if owner then
  local alive = redis.call('ZSCORE', KEYS[2], owner)
  if alive and tonumber(alive) >= now then return owner end
end
if ARGV[2] == 'claim' then
  redis.call('SET', KEYS[1], ARGV[1])
  return ARGV[1]
end
if owner then redis.call('DEL', KEYS[1]) end
return false)";

// Compares before deleting: if another process has claimed the name in the meantime, a late
// release leaves that claim alone.
const std::string kReleaseScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 0)";

// KEYS: live set; ARGV: self, seconds alive. Renews self and returns the live processes.
const std::string kRenewScript = std::string(kNow) + R"(
redis.call('ZADD', KEYS[1], now + ARGV[2] * 1000, ARGV[1])
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', now - 60000)
return redis.call('ZRANGEBYSCORE', KEYS[1], now, '+inf'))";

}  // namespace

// The field names are the format between processes: fromJson in every process of the cluster reads
// these same names, so the two change together.
std::string RedisRoomDirectory::toJson(const LobbyShare& share) {
    nlohmann::json list = nlohmann::json::array();
    for (const LobbyShare::ListedRoom& r : share.rooms)
        list.push_back({{"order", r.order},
                        {"name", r.summary.name},
                        {"players", r.summary.playerCount},
                        {"max", r.summary.maxPlayers},
                        {"open", r.summary.isOpen},
                        {"properties", r.summary.properties}});
    return nlohmann::json{{"rooms", list},
                          {"outside", share.stats.playersOutsideRooms},
                          {"inside", share.stats.playersInRooms},
                          {"count", share.stats.rooms}}
        .dump();
}

// A missing field, a wrong type or broken text gives nullopt, never a half-filled share; sync then
// leaves that process out of the result.
std::optional<LobbyShare> RedisRoomDirectory::fromJson(const std::string& text) {
    try {
        auto j = nlohmann::json::parse(text);
        LobbyShare share;
        for (const auto& r : j.at("rooms")) {
            LobbyShare::ListedRoom room;
            room.order = r.at("order").get<std::uint64_t>();
            room.summary.name = r.at("name").get<std::string>();
            room.summary.playerCount = r.at("players").get<std::uint8_t>();
            room.summary.maxPlayers = r.at("max").get<std::uint8_t>();
            room.summary.isOpen = r.at("open").get<bool>();
            room.summary.properties = r.at("properties").get<std::map<std::string, std::string>>();
            share.rooms.push_back(std::move(room));
        }
        share.stats = {j.at("outside").get<std::uint32_t>(), j.at("inside").get<std::uint32_t>(),
                       j.at("count").get<std::uint32_t>()};
        return share;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

RedisRoomDirectory::RedisRoomDirectory(Redis& redis, Settings settings)
    : redis_(redis), settings_(std::move(settings)) {}

// Called both from jobs on the Redis side and from post on the caller's side, hence the lock.
void RedisRoomDirectory::later(std::function<void()> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

// The list is swapped out under the lock and run without it, so an answer may itself claim, find
// or queue more without a deadlock. What it queues waits for the next deliver.
void RedisRoomDirectory::deliver() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(answers_);
    }
    for (auto& answer : ready) answer();
}

// Both ways of failing, a job refused at once and one reported later, go through later, so a
// caller never gets its answer from inside its own call. A null failed means nobody is told.
void RedisRoomDirectory::post(std::function<void(RedisConnection&)> job,
                              std::function<void()> failed) {
    auto fail = [this, failed](const std::string&) {
        if (failed) later(failed);
    };
    if (!redis_.post(std::move(job), fail) && failed) later(failed);
}

// The answer has three forms: nullopt when Redis failed, an empty string when find met no live
// owner, else the owner's address. A claim that reaches Redis names an owner: self if it won, the
// other process if that one is live.
void RedisRoomDirectory::ask(const std::string& mode, const std::string& version,
                             const std::string& name, Answer done) {
    auto key = roomKey(version, name);
    post(
        [this, key, mode, done](RedisConnection& c) {
            // The "2" tells EVAL that the next two arguments are KEYS; self and mode after them
            // become ARGV.
            RedisReply r =
                c.command({"EVAL", kOwnerScript, "2", key, kLiveKey, settings_.self, mode});
            // A Lua false comes back as a nil reply, which turns into the empty owner here.
            std::string owner = r.isNil() ? std::string() : r.text();
            later([done, owner] { done(owner); });
        },
        [done] { done(std::nullopt); });
}

void RedisRoomDirectory::claim(const std::string& version, const std::string& name, Answer done) {
    ask("claim", version, name, std::move(done));
}

void RedisRoomDirectory::find(const std::string& version, const std::string& name, Answer done) {
    ask("find", version, name, std::move(done));
}

void RedisRoomDirectory::release(const std::string& version, const std::string& name) {
    auto key = roomKey(version, name);
    // A release lost while Redis is down is harmless: a live owner that no longer holds the
    // room gives the name to the next claim.
    post(
        [this, key](RedisConnection& c) {
            c.command({"EVAL", kReleaseScript, "1", key, settings_.self});
        },
        nullptr);
}

// Saying yes also starts the next interval, so the caller has to sync on true. With 250 ms and a
// last sync at 1000, 1249 is too early and 1250 is due, unless the previous sync is still
// unanswered.
bool RedisRoomDirectory::syncDue(std::chrono::steady_clock::time_point now) {
    if (syncing_ || now - lastSync_ < settings_.syncInterval) return false;
    lastSync_ = now;
    return true;
}

// syncing_ is set here and cleared in an answer that deliver runs, never inside the job, so it
// needs no lock as long as both are called on one thread. When Redis fails, finished runs alone
// and done is not called.
void RedisRoomDirectory::sync(Shares shares, std::function<void(Others)> done) {
    syncing_ = true;
    auto finished = [this] { syncing_ = false; };
    post(
        [this, shares = std::move(shares), done, finished](RedisConnection& c) {
            // The renewal goes first in the pipeline, so the live list it returns already includes
            // this process.
            std::vector<std::vector<std::string>> commands{{"EVAL", kRenewScript, "1", kLiveKey,
                                                            settings_.self,
                                                            std::to_string(settings_.liveSeconds)}};
            for (const auto& [version, share] : shares) {
                commands.push_back(
                    {"HSET", versioned("lobby", version), settings_.self, toJson(share)});
                commands.push_back({"HGETALL", versioned("lobby", version)});
            }
            std::vector<RedisReply> replies = c.pipeline(commands);
            std::set<std::string> live;
            for (std::size_t i = 0; i < replies[0].size(); ++i)
                live.insert(RedisReply::textOf(replies[0].element(i)));
            Others others;
            std::size_t next = 1;
            for (const auto& [version, share] : shares) {
                // Reply 0 is the renewal, then each version has two: HSET and HGETALL. For two
                // versions the HGETALL replies are 2 and 4, reached with next at 1 and 3. The loop
                // must walk shares in the same order as the one that built the commands.
                const RedisReply& all = replies[next + 1];
                next += 2;
                std::vector<std::string> dead;
                // HGETALL answers with a flat list of field, value, field, value: a process and
                // then its JSON.
                for (std::size_t i = 0; i + 1 < all.size(); i += 2) {
                    std::string process = RedisReply::textOf(all.element(i));
                    // The caller already has its own rooms; returning them would list them twice.
                    if (process == settings_.self) continue;
                    if (!live.contains(process)) {
                        dead.push_back(process);
                        continue;
                    }
                    if (auto s = fromJson(RedisReply::textOf(all.element(i + 1))))
                        others[version].push_back(std::move(*s));
                }
                // Clears out shares left by processes that stopped without cleaning up. One that
                // comes back writes its share again at its next sync.
                for (const std::string& process : dead)
                    c.command({"HDEL", versioned("lobby", version), process});
            }
            later([done, finished, others = std::move(others)]() mutable {
                finished();
                done(std::move(others));
            });
        },
        finished);
}

// Taking the entry out lets other processes claim this one's room names without waiting for
// liveSeconds. A later sync would put it back, so call this after the last one.
void RedisRoomDirectory::leave() {
    try {
        redis_.call([this](RedisConnection& c) { c.command({"ZREM", kLiveKey, settings_.self}); });
    } catch (const std::exception&) {
        // Redis down: the liveness runs out by itself.
    }
}

}  // namespace hs::server::relay
