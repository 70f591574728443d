#include "server/redis/redis_database_store.hpp"

#include <sys/socket.h>

#include <charconv>
#include <chrono>

#include "server/core/log.hpp"
#include "server/database/db_path.hpp"

namespace hs::server {

namespace {

const std::string kValues = "hs:db:values";
// A range from "[a/" to "(a0" holds exactly the paths that begin with "a/", because "0" is the
// byte right after "/": "a/b" is inside, "ab" is not. Both scripts find the leaves below a path
// this way.
const std::string kPaths = "hs:db:paths";  // every leaf's path at score 0: ranges by name
const std::string kSeq = "hs:db:seq";
// kSetScript spells this name out in its PUBLISH, so the two must stay equal.
const std::string kChannel = "hs:db:changes";

// KEYS: values, paths, seq; ARGV: path, value, quota root ('' for none), quota bytes, the paths
// above it. Within the quota (the bytes of the paths and values below its root, which may not
// grow past it), clears what lies below and any leaf above, stores the leaf, numbers the
// change and publishes "seq\npath\nvalue"; -1 when over the quota, nothing changed.
const char* kSetScript = R"(
local below = redis.call('ZRANGEBYLEX', KEYS[2], '[' .. ARGV[1] .. '/', '(' .. ARGV[1] .. '0')
local root = ARGV[3]
if root ~= '' then
  local function leaf(p)
    local v = redis.call('HGET', KEYS[1], p)
    if v then return #p + #v end
    return 0
  end
  local before = 0
  for _, p in ipairs(redis.call('ZRANGEBYLEX', KEYS[2], '[' .. root .. '/', '(' .. root .. '0')) do
    before = before + leaf(p)
  end
  local removed = leaf(ARGV[1])
  for _, p in ipairs(below) do removed = removed + leaf(p) end
  for i = 5, #ARGV do
    if string.sub(ARGV[i], 1, #root + 1) == root .. '/' then removed = removed + leaf(ARGV[i]) end
  end
  local after = before - removed + #ARGV[1] + #ARGV[2]
  if after > tonumber(ARGV[4]) and after > before then return -1 end
end
for _, p in ipairs(below) do
  redis.call('HDEL', KEYS[1], p)
  redis.call('ZREM', KEYS[2], p)
end
for i = 5, #ARGV do
  redis.call('HDEL', KEYS[1], ARGV[i])
  redis.call('ZREM', KEYS[2], ARGV[i])
end
redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
redis.call('ZADD', KEYS[2], 0, ARGV[1])
local seq = redis.call('INCR', KEYS[3])
redis.call('PUBLISH', 'hs:db:changes', seq .. '\n' .. ARGV[1] .. '\n' .. ARGV[2])
return seq)";

// KEYS: values, paths, seq; ARGV: path, most leaves + 1. {seq, 1, leaf} or {seq, 0, path,
// value, ...}, read in one step so the number matches what was read.
const char* kReadScript = R"(
local seq = tonumber(redis.call('GET', KEYS[3]) or '0')
local leaf = redis.call('HGET', KEYS[1], ARGV[1])
if leaf then return {seq, 1, leaf} end
local below = redis.call('ZRANGEBYLEX', KEYS[2], '[' .. ARGV[1] .. '/', '(' .. ARGV[1] .. '0',
                         'LIMIT', 0, tonumber(ARGV[2]))
local out = {seq, 0}
for _, p in ipairs(below) do
  out[#out + 1] = p
  out[#out + 1] = redis.call('HGET', KEYS[1], p)
end
return out)";

// Text that holds no number gives 0, so a counter that does not exist yet reads as change 0.
std::uint64_t number(std::string_view text) {
    std::uint64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

}  // namespace

RedisDatabaseStore::RedisDatabaseStore(Redis& redis, std::size_t maxReadEntries)
    : redis_(redis), maxReadEntries_(maxReadEntries) {
    listener_thread_ = std::thread([this] { listen(); });
}

RedisDatabaseStore::~RedisDatabaseStore() {
    stop();
}

void RedisDatabaseStore::stop() {
    // stopping_ is set before streamFd_ is read, while listen() sets streamFd_ before it reads
    // stopping_. Whichever comes second sees the other, so the blocking read is ended either way.
    stopping_ = true;
    // Wakes the stream's blocking read.
    if (int fd = streamFd_.load(); fd >= 0) shutdown(fd, SHUT_RDWR);
    if (listener_thread_.joinable()) listener_thread_.join();
}

void RedisDatabaseStore::set(std::string path, std::string value, std::optional<DbQuota> quota,
                             std::function<void(Written)> done) {
    auto shared = std::make_shared<std::function<void(Written)>>(std::move(done));
    bool queued = redis_.up() && redis_.post(
                                     [this, path, value, quota, shared](RedisConnection& c) {
                                         std::vector<std::string> args{
                                             "EVAL",
                                             kSetScript,
                                             "3",
                                             kValues,
                                             kPaths,
                                             kSeq,
                                             path,
                                             value,
                                             quota ? quota->root : "",
                                             std::to_string(quota ? quota->maxBytes : 0)};
                                         for (std::string_view p : dbParents(path))
                                             args.emplace_back(p);
                                         auto written = c.command(args).integer();
                                         if (written < 0) return (*shared)(Written::OverQuota);
                                         auto seq = static_cast<std::uint64_t>(written);
                                         // Its subscribers hear of it before its writer; a stream
                                         // already past it (a later write reported first) has told
                                         // them.
                                         auto ack = [shared] { (*shared)(Written::Ok); };
                                         if (!atChange(seq, ack)) ack();
                                     },
                                     [shared](const std::string&) { (*shared)(Written::Failed); });
    if (!queued) (*shared)(Written::Busy);
}

RedisDatabaseStore::Read RedisDatabaseStore::read(RedisConnection& c,
                                                  const std::string& path) const {
    // One leaf more than allowed is requested, so a tree that is too large shows itself without
    // being read in full: with a limit of 100 at most 101 leaves come back.
    RedisReply r = c.command({"EVAL", kReadScript, "3", kValues, kPaths, kSeq, path,
                              std::to_string(maxReadEntries_ + 1)});
    Read out;
    if (r.size() < 2) return out;
    out.seq = static_cast<std::uint64_t>(r.element(0)->integer);
    out.result.status = DbRead::Status::Ok;
    if (r.element(1)->integer == 1) {
        out.result.value = RedisReply::textOf(r.element(2));
        return out;
    }
    // After seq and the flag come pairs of path and value: 8 elements make (8 - 2) / 2 = 3 leaves.
    std::size_t leaves = (r.size() - 2) / 2;
    if (leaves > maxReadEntries_) {
        out.result = DbRead{DbRead::Status::TooLarge, std::nullopt};
        return out;
    }
    nlohmann::json tree;
    // Leaves are placed relative to the path asked for: reading "a/b", the leaf "a/b/c/d" goes in
    // as "c/d".
    for (std::size_t i = 2; i + 1 < r.size(); i += 2)
        placeLeaf(tree, RedisReply::textOf(r.element(i)).substr(path.size() + 1),
                  RedisReply::textOf(r.element(i + 1)));
    // With no leaves the status stays Ok and the value unset: nothing stored there is not a
    // failure.
    if (leaves) out.result.value = std::move(tree);
    return out;
}

// Does not wait for the stream, so the result may already contain changes that listener_ has yet
// to hear of.
void RedisDatabaseStore::get(std::string path, std::function<void(DbRead)> done) {
    auto shared = std::make_shared<std::function<void(DbRead)>>(std::move(done));
    bool queued =
        redis_.up() &&
        redis_.post([this, path, shared](RedisConnection& c) { (*shared)(read(c, path).result); },
                    [shared](const std::string&) { (*shared)(DbRead{}); });
    if (!queued) (*shared)(DbRead{DbRead::Status::Busy, std::nullopt});
}

// Delivers the tree when the stream stands exactly at the number it was read at: a tree read at 7
// is followed by changes 8, 9 and so on, with none lost or repeated in between.
void RedisDatabaseStore::snapshot(std::string path, std::function<void(DbRead)> done) {
    auto shared = std::make_shared<std::function<void(DbRead)>>(std::move(done));
    bool queued =
        redis_.up() &&
        redis_.post(
            [this, path, shared](RedisConnection& c) {
                // A read the stream has already gone past is read again.
                for (int attempt = 0; attempt < 100; ++attempt) {
                    // Shared because the answer may be parked in waiting_ and run on the listening
                    // thread, after this job has ended. If the stream overtakes 100 reads in a
                    // row, an empty DbRead is the answer.
                    auto got = std::make_shared<Read>(read(c, path));
                    if (atChange(got->seq, [shared, got] { (*shared)(std::move(got->result)); }))
                        return;
                }
                (*shared)(DbRead{});
            },
            [shared](const std::string&) { (*shared)(DbRead{}); });
    if (!queued) (*shared)(DbRead{DbRead::Status::Busy, std::nullopt});
}

// With reported_ at 7, seq 6 returns false and drops then, 7 runs it at once and 8 parks it.
// Before the first subscription reported_ has no meaning yet, so everything is parked.
bool RedisDatabaseStore::atChange(std::uint64_t seq, std::function<void()> then) {
    std::lock_guard lock(mutex_);
    if (started_ && seq < reported_) return false;
    if (started_ && seq == reported_)
        then();
    else
        waiting_.emplace(seq, std::move(then));
    return true;
}

void RedisDatabaseStore::streamFrom(std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    // Changes made while no subscription was open will not be sent again: with reported_ at 7 and
    // the count now at 10, three were missed. The first subscription has no earlier position and
    // so misses nothing.
    const std::uint64_t missed = started_ && seq > reported_ ? seq - reported_ : 0;
    if (!started_ || seq > reported_) reported_ = seq;
    started_ = true;
    // What waited for changes the stream will not report again is answered now.
    answerWaitingLocked();
    if (missed) missedLocked(missed);
}

void RedisDatabaseStore::changeArrived(const std::string& message) {
    // Only the first two newlines split the message, so in "7\na/b\nx\ny" the value keeps its own
    // newline. A message with fewer is ignored.
    auto first = message.find('\n');
    auto second = first == std::string::npos ? first : message.find('\n', first + 1);
    if (second == std::string::npos) return;
    std::uint64_t seq = number(std::string_view(message).substr(0, first));
    std::lock_guard lock(mutex_);
    // Since the subscription opens before the count is read, changes already included in that
    // count can still arrive here.
    if (seq <= reported_) return;
    // After 7, a message numbered 10 means 8 and 9 were lost: 10 - 7 - 1 = 2.
    const std::uint64_t missed = seq - reported_ - 1;
    if (listener_)
        listener_(message.substr(first + 1, second - first - 1), message.substr(second + 1));
    // Moved only after the listener has run, and parked answers follow, so subscribers learn of a
    // change before its writer does. missed_ comes last, when reported_ is current.
    reported_ = seq;
    answerWaitingLocked();
    if (missed) missedLocked(missed);
}

void RedisDatabaseStore::missedLocked(std::uint64_t count) {
    serviceLog("database")
        ->error("the change stream skipped {} changes; sending subscribers the current values",
                count);
    if (missed_) missed_();
}

void RedisDatabaseStore::answerWaitingLocked() {
    // Answers run in ascending order of their numbers. Each is taken out of the map first, so one
    // that throws is not run a second time.
    while (!waiting_.empty() && waiting_.begin()->first <= reported_) {
        auto then = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        then();
    }
}

// Uses a connection of its own, because a subscribed one does not take ordinary commands. No
// command timeout is set on it, so a quiet channel is not mistaken for a loss.
void RedisDatabaseStore::listen() {
    const RedisAddress& address = redis_.settings().address;
    while (!stopping_) {
        timeval timeout{1, 0};
        redisContext* c = redisConnectWithTimeout(address.host.c_str(), address.port, timeout);
        auto* subscribed =
            c && !c->err
                ? static_cast<redisReply*>(redisCommand(c, "SUBSCRIBE %s", kChannel.c_str()))
                : nullptr;
        std::uint64_t seq = 0;
        // An error reply (a refused SUBSCRIBE) is no subscription: try again.
        bool ready = subscribed && subscribed->type == REDIS_REPLY_ARRAY;
        if (subscribed) freeReplyObject(subscribed);
        // Subscribed first, then the count: no change falls between the two.
        if (ready) try {
                // The count is fetched through a worker. If Redis is down or stopping, call()
                // throws, and the whole attempt is repeated after the pause.
                seq = number(redis_.call([](RedisConnection& rc) {
                    return rc.command({"GET", kSeq}).text();
                }));
            } catch (const std::exception&) {
                ready = false;
            }
        if (ready) {
            streamFd_ = c->fd;
            // Covers a stop() that looked at streamFd_ before this socket was in it.
            if (stopping_) shutdown(c->fd, SHUT_RDWR);
            streamFrom(seq);
            void* raw = nullptr;
            while (!stopping_ && redisGetReply(c, &raw) == REDIS_OK && raw) {
                auto* r = static_cast<redisReply*>(raw);
                // A published message arrives as three elements, "message", the channel and the
                // payload, and only the payload is needed.
                if (r->type == REDIS_REPLY_ARRAY && r->elements == 3)
                    changeArrived(RedisReply::textOf(r->element[2]));
                freeReplyObject(r);
                raw = nullptr;
            }
            // Cleared before redisFree closes the socket, as the system may then give the same
            // descriptor number to something else.
            streamFd_ = -1;
        }
        if (c) redisFree(c);
        // Keeps an unreachable Redis from being retried in a tight loop.
        if (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace hs::server
