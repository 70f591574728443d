#include "server/redis/redis_account_stores.hpp"

#include <algorithm>
#include <cctype>

namespace hs::server {

namespace {

std::string accountKey(const std::string& id) {
    return "hs:account:" + id;
}
// User names are unique whatever their letter case, as in the embedded store.
std::string folded(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}
std::string nameKey(const std::string& userName) {
    return "hs:account-name:" + folded(userName);
}
std::string friendsKey(const std::string& id) {
    return "hs:friends:" + id;
}
std::string appRequestsToKey(const std::string& recipient) {
    return "hs:app-requests-to:" + recipient;
}
const std::string kByName = "hs:accounts-by-name";  // "folded name\nid", all at score 0

// KEYS: account, name, by-name list; ARGV: id, user name, display name, hash, list member.
const char* kCreateScript = R"(
if redis.call('EXISTS', KEYS[1]) == 1 then return 'id' end
if redis.call('EXISTS', KEYS[2]) == 1 then return 'name' end
redis.call('HSET', KEYS[1], 'id', ARGV[1], 'user_name', ARGV[2], 'display_name', ARGV[3],
           'password_hash', ARGV[4])
redis.call('SET', KEYS[2], ARGV[1])
redis.call('ZADD', KEYS[3], 0, ARGV[5])
return 'ok')";

// KEYS: a's friends, b's friends; ARGV: a, b. 1 when they became friends.
const char* kBefriendScript = R"(
if redis.call('ZSCORE', KEYS[1], ARGV[2]) then return 0 end
redis.call('ZADD', KEYS[1], 0, ARGV[2])
redis.call('ZADD', KEYS[2], 0, ARGV[1])
return 1)";

// KEYS: a refresh token, the set of its chain's tokens. A live one is marked used and its
// fields returned; one used before takes its whole chain with it.
const char* kTakeScript = R"(
local fields = redis.call('HMGET', KEYS[1], 'account', 'expires', 'chain', 'used')
if not fields[1] then return {false, false, false, 'unknown', 0} end
if fields[4] ~= '1' then
  redis.call('HSET', KEYS[1], 'used', '1')
  return {fields[1], fields[2], fields[3], 'live', 0}
end
local members = redis.call('SMEMBERS', KEYS[2])
for _, key in ipairs(members) do redis.call('DEL', key) end
redis.call('DEL', KEYS[1], KEYS[2])
return {fields[1], fields[2], fields[3], 'reused', #members})";

// KEYS: the set of an account's tokens (or of its refresh chains, whose members are sets of
// tokens when ARGV[1] is 'chains'). Deletes them all; returns how many tokens there were.
const char* kRevokeScript = R"(
local count = 0
for _, key in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  if ARGV[1] == 'chains' then
    for _, token in ipairs(redis.call('SMEMBERS', key)) do
      count = count + redis.call('DEL', token)
    end
    redis.call('DEL', key)
  else
    count = count + redis.call('DEL', key)
  end
end
redis.call('DEL', KEYS[1])
return count)";

// KEYS: account, name, by-name list, friends; ARGV: id, by-name member. Deletes the account
// and both directions of its friendships; 1 when there was one.
const char* kRemoveScript = R"(
if redis.call('EXISTS', KEYS[1]) == 0 then return 0 end
for _, friend in ipairs(redis.call('ZRANGE', KEYS[4], 0, -1)) do
  redis.call('ZREM', 'hs:friends:' .. friend, ARGV[1])
end
redis.call('DEL', KEYS[1], KEYS[2], KEYS[4])
redis.call('ZREM', KEYS[3], ARGV[2])
return 1)";

std::string banKey(const std::string& id) {
    return "hs:ban:" + id;
}

std::string accessTokensKey(const std::string& accountId) {
    return "hs:account-access-tokens:" + accountId;
}
std::string refreshChainsKey(const std::string& accountId) {
    return "hs:account-refresh-chains:" + accountId;
}
std::string chainKey(const std::string& chain) {
    return "hs:refresh-chain:" + chain;
}

// KEYS: an account; ARGV: field, value. A bare HSET would create the hash, so an unknown id would
// end up as an account holding nothing but that field.
const char* kSetIfExistsScript = R"(
if redis.call('EXISTS', KEYS[1]) == 1 then redis.call('HSET', KEYS[1], ARGV[1], ARGV[2]) end
return 0)";

// accountIn reads these by position, and HMGET answers in the order asked, so a change here must
// be made there too.
const std::vector<std::string> kAccountFields{"id", "user_name", "display_name", "password_hash"};

// HMGET on a missing key still answers with four elements, all nil, so it is the nil id that marks
// an absent account.
std::optional<Account> accountIn(const RedisReply& fields) {
    if (fields.size() < 4 || !fields.element(0)->str) return std::nullopt;
    return Account{RedisReply::textOf(fields.element(0)), RedisReply::textOf(fields.element(1)),
                   RedisReply::textOf(fields.element(2)), RedisReply::textOf(fields.element(3))};
}

// Takes the connection instead of using Redis::call: its callers already occupy a worker, and a
// nested call would block that worker until another one was free.
RedisReply accountFields(RedisConnection& c, const std::string& id) {
    std::vector<std::string> args{"HMGET", accountKey(id)};
    args.insert(args.end(), kAccountFields.begin(), kAccountFields.end());
    return c.command(args);
}

// A token kept as its account and expiry (and more `fields`), dropped by Redis itself once
// expired (counted from the caller's clock, which decides expiry on every read too). It is
// listed in `index` (and that in `outer`), so that all of an account's tokens can be revoked;
// the lists live as long as their last token.
void addToken(Redis& redis, const std::string& key, const std::string& accountId,
              std::int64_t expiresAt, std::int64_t now, const std::string& index,
              std::vector<std::string> fields = {}, const std::string& outer = "") {
    std::string seconds = std::to_string(std::max<std::int64_t>(1, expiresAt - now + 1));
    std::vector<std::string> set{"HSET",    key,       "account",
                                 accountId, "expires", std::to_string(expiresAt)};
    set.insert(set.end(), fields.begin(), fields.end());
    std::vector<std::vector<std::string>> commands{
        set, {"EXPIRE", key, seconds}, {"SADD", index, key}, {"EXPIRE", index, seconds, "GT"}};
    // EXPIRE ... GT leaves a key without a time to live as it is: give new lists one.
    commands.push_back({"EXPIRE", index, seconds, "NX"});
    if (!outer.empty()) {
        commands.push_back({"SADD", outer, index});
        commands.push_back({"EXPIRE", outer, seconds, "GT"});
        commands.push_back({"EXPIRE", outer, seconds, "NX"});
    }
    redis.call([&](RedisConnection& c) { c.pipeline(commands); });
}

// Reads the account and expiry pair from HMGET or kTakeScript. A token expiring at 1000 is live at
// 999 and dead at 1000. A missing token has a nil account and stops at the first check, before
// stoll, which throws on empty text.
std::optional<std::string> liveAccount(const RedisReply& fields, std::int64_t now) {
    if (fields.size() < 2 || !fields.element(0)->str) return std::nullopt;
    if (std::stoll(RedisReply::textOf(fields.element(1))) <= now) return std::nullopt;
    return RedisReply::textOf(fields.element(0));
}

}  // namespace

AccountStore::Created RedisAccountStore::create(const Account& account) {
    // Check and write are one step in Redis, so of two servers creating the same name only one
    // gets "ok". The id is tested first: when both are taken the answer is IdTaken.
    std::string result = redis_.call([&](RedisConnection& c) {
        return c
            .command({"EVAL", kCreateScript, "3", accountKey(account.id), nameKey(account.userName),
                      kByName, account.id, account.userName, account.displayName,
                      account.passwordHash, folded(account.userName) + "\n" + account.id})
            .text();
    });
    return result == "ok" ? Created::Ok : result == "id" ? Created::IdTaken : Created::NameTaken;
}

std::optional<Account> RedisAccountStore::byName(const std::string& userName) {
    return redis_.call([&](RedisConnection& c) -> std::optional<Account> {
        // The name gives the id and the id gives the fields, both on the same connection. A name
        // whose account hash is absent yields nullopt too, through accountIn.
        RedisReply id = c.command({"GET", nameKey(userName)});
        if (id.isNil()) return std::nullopt;
        return accountIn(accountFields(c, id.text()));
    });
}

std::optional<Account> RedisAccountStore::byId(const std::string& id) {
    return redis_.call([&](RedisConnection& c) { return accountIn(accountFields(c, id)); });
}

void RedisAccountStore::setPasswordHash(const std::string& id, const std::string& hash) {
    redis_.call([&](RedisConnection& c) {
        c.command({"EVAL", kSetIfExistsScript, "1", accountKey(id), "password_hash", hash});
    });
}

std::vector<Account> RedisAccountStore::all() {
    return redis_.call([&](RedisConnection& c) {
        RedisReply members = c.command({"ZRANGE", kByName, "0", "-1"});
        std::vector<Account> out;
        for (std::size_t i = 0; i < members.size(); ++i) {
            std::string member = RedisReply::textOf(members.element(i));
            // The id is what follows the first newline: "ann\n42" gives "42". Each account costs
            // its own HMGET, and one without a hash is skipped.
            if (auto a = accountIn(accountFields(c, member.substr(member.find('\n') + 1))))
                out.push_back(std::move(*a));
        }
        return out;
    });
}

bool RedisAccountStore::remove(const std::string& id) {
    auto account = byId(id);
    if (!account) return false;
    // The invites to the account go with it; those it sent stay as written, and the accounts
    // service shows no invite whose sender is gone.
    revokeAccessTokens(id);
    return redis_.call([&](RedisConnection& c) {
        c.command({"DEL", banKey(id), appRequestsToKey(id)});
        return c.command({"EVAL", kRemoveScript, "4", accountKey(id), nameKey(account->userName),
                          kByName, friendsKey(id), id, folded(account->userName) + "\n" + id})
                   .integer() > 0;
    });
}

void RedisAccountStore::ban(const std::string& id, std::int64_t until) {
    redis_.call([&](RedisConnection& c) { c.command({"SET", banKey(id), std::to_string(until)}); });
}

bool RedisAccountStore::unban(const std::string& id) {
    return redis_.call([&](RedisConnection& c) {
        return c.command({"DEL", banKey(id)}).integer() > 0;
    });
}

std::optional<std::int64_t> RedisAccountStore::bannedUntil(const std::string& id,
                                                           std::int64_t now) {
    return redis_.call([&](RedisConnection& c) -> std::optional<std::int64_t> {
        RedisReply until = c.command({"GET", banKey(id)});
        if (until.isNil()) return std::nullopt;
        std::int64_t end = std::stoll(until.text());
        if (end <= now) return std::nullopt;
        return end;
    });
}

AccountStore::FriendChange RedisAccountStore::befriend(const std::string& a, const std::string& b) {
    return redis_.call([&](RedisConnection& c) {
        // The script tests only a's set, which is enough because both sides are added and removed
        // together.
        return c.command({"EVAL", kBefriendScript, "2", friendsKey(a), friendsKey(b), a, b})
                       .integer()
                   ? FriendChange::Done
                   : FriendChange::Unchanged;
    });
}

AccountStore::FriendChange RedisAccountStore::unfriend(const std::string& a, const std::string& b) {
    return redis_.call([&](RedisConnection& c) {
        // The replies are OK, QUEUED, QUEUED and then EXEC's array with the count each ZREM
        // removed, so only the last one tells whether a friendship ended.
        auto replies = c.pipeline(
            {{"MULTI"}, {"ZREM", friendsKey(a), b}, {"ZREM", friendsKey(b), a}, {"EXEC"}});
        const RedisReply& done = replies.back();
        return done.size() == 2 && done.element(0)->integer > 0 ? FriendChange::Done
                                                                : FriendChange::Unchanged;
    });
}

bool RedisAccountStore::areFriends(const std::string& a, const std::string& b) {
    return redis_.call([&](RedisConnection& c) {
        return !c.command({"ZSCORE", friendsKey(a), b}).isNil();
    });
}

// An empty after starts at "-", the lowest member; otherwise "(" leaves out the id itself, so
// passing the last id of one page continues just past it.
FriendPage RedisAccountStore::friends(const std::string& id, const std::string& after, int limit) {
    return redis_.call([&](RedisConnection& c) {
        // One more than asked tells whether another page follows.
        RedisReply ids =
            c.command({"ZRANGEBYLEX", friendsKey(id), after.empty() ? "-" : "(" + after, "+",
                       "LIMIT", "0", std::to_string(limit + 1)});
        FriendPage page;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (auto a = accountIn(accountFields(c, RedisReply::textOf(ids.element(i))))) {
                // accountIn returns the whole account, and a list of someone's friends has no use
                // for their password hashes.
                a->passwordHash.clear();
                page.friends.push_back(std::move(*a));
            }
        // With limit 20 up to 21 friends are read; the 21st only sets more and is dropped.
        if (static_cast<int>(page.friends.size()) > limit) {
            page.friends.pop_back();
            page.more = true;
        }
        return page;
    });
}

void RedisAccountStore::addAccessToken(const std::string& hash, const std::string& accountId,
                                       std::int64_t expiresAt, std::int64_t now) {
    addToken(redis_, "hs:access-token:" + hash, accountId, expiresAt, now,
             accessTokensKey(accountId));
}

std::optional<std::string> RedisAccountStore::accessTokenAccount(const std::string& hash,
                                                                 std::int64_t now) {
    return redis_.call([&](RedisConnection& c) {
        return liveAccount(c.command({"HMGET", "hs:access-token:" + hash, "account", "expires"}),
                           now);
    });
}

std::int64_t RedisAccountStore::revokeAccessTokens(const std::string& accountId) {
    return redis_.call([&](RedisConnection& c) {
        return c.command({"EVAL", kRevokeScript, "1", accessTokensKey(accountId), "tokens"})
            .integer();
    });
}

bool RedisAccountStore::revokeAccessToken(const std::string& hash) {
    return redis_.call([&](RedisConnection& c) {
        // DEL answers with the number of keys removed, so an unknown or already revoked token
        // gives false.
        return c.command({"DEL", "hs:access-token:" + hash}).integer() > 0;
    });
}

std::int64_t RedisAccountStore::addAppRequest(const StoredAppRequest& request, std::int64_t now) {
    return redis_.call([&](RedisConnection& c) {
        std::int64_t id = c.command({"INCR", "hs:app-requests:next"}).integer();
        std::string key = "hs:app-request:" + std::to_string(id);
        std::vector<std::string> recipients{"RPUSH", key + ":recipients"};
        recipients.insert(recipients.end(), request.recipients.begin(), request.recipients.end());
        std::vector<std::vector<std::string>> commands{
            {"MULTI"},
            {"HSET", key, "sender", request.sender, "message", request.message, "title",
             request.title, "data", request.data, "created_at", std::to_string(now)}};
        if (!request.recipients.empty()) commands.push_back(recipients);
        // Each recipient's list, by time: what the recipient reads and takes invites off.
        for (const auto& to : request.recipients)
            commands.push_back(
                {"ZADD", appRequestsToKey(to), std::to_string(now), std::to_string(id)});
        commands.push_back({"EXEC"});
        c.pipeline(commands);
        return id;
    });
}

std::vector<ReceivedAppRequest> RedisAccountStore::appRequestsTo(const std::string& recipient,
                                                                 std::int64_t since, int limit) {
    return redis_.call([&](RedisConnection& c) {
        RedisReply ids = c.command({"ZREVRANGEBYSCORE", appRequestsToKey(recipient), "+inf",
                                    std::to_string(since), "LIMIT", "0", std::to_string(limit)});
        std::vector<ReceivedAppRequest> found;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string id = RedisReply::textOf(ids.element(i));
            RedisReply fields = c.command({"HMGET", "hs:app-request:" + id, "sender", "message",
                                           "title", "data", "created_at"});
            if (fields.size() < 5 || !fields.element(0)->str) continue;
            found.push_back({std::stoll(id), RedisReply::textOf(fields.element(0)),
                             RedisReply::textOf(fields.element(1)),
                             RedisReply::textOf(fields.element(2)),
                             RedisReply::textOf(fields.element(3)),
                             std::stoll(RedisReply::textOf(fields.element(4)))});
        }
        return found;
    });
}

bool RedisAccountStore::removeAppRequest(std::int64_t id, const std::string& recipient) {
    return redis_.call([&](RedisConnection& c) {
        return c.command({"ZREM", appRequestsToKey(recipient), std::to_string(id)}).integer() > 0;
    });
}

// HSETNX stores fresh only when the account has no uid yet, and HGET then reads the one that won,
// so servers racing with different fresh values return the same uid.
std::string RedisAuthStore::uidFor(const std::string& accountId, const std::string& fresh) {
    return redis_.call([&](RedisConnection& c) {
        return c
            .pipeline(
                {{"HSETNX", "hs:auth-uids", accountId, fresh}, {"HGET", "hs:auth-uids", accountId}})
            .back()
            .text();
    });
}

void RedisAuthStore::addRefreshToken(const std::string& hash, const std::string& accountId,
                                     const std::string& chain, std::int64_t expiresAt,
                                     std::int64_t now) {
    addToken(redis_, "hs:refresh-token:" + hash, accountId, expiresAt, now, chainKey(chain),
             {"chain", chain, "used", "0"}, refreshChainsKey(accountId));
}

AuthStore::Taken RedisAuthStore::takeRefreshToken(const std::string& hash, std::int64_t now) {
    return redis_.call([&](RedisConnection& c) {
        Taken taken;
        // The chain is known only once the token is read: its key is read first.
        std::string chain = c.command({"HGET", "hs:refresh-token:" + hash, "chain"}).text();
        RedisReply reply =
            c.command({"EVAL", kTakeScript, "2", "hs:refresh-token:" + hash, chainKey(chain)});
        if (reply.size() < 5 || !liveAccount(reply, now)) return taken;
        taken.accountId = RedisReply::textOf(reply.element(0));
        taken.chain = RedisReply::textOf(reply.element(2));
        std::string outcome = RedisReply::textOf(reply.element(3));
        taken.outcome = outcome == "live" ? Taken::Outcome::Live : Taken::Outcome::Reused;
        taken.revoked = reply.element(4)->integer;
        return taken;
    });
}

std::int64_t RedisAuthStore::revokeRefreshTokens(const std::string& accountId) {
    return redis_.call([&](RedisConnection& c) {
        return c.command({"EVAL", kRevokeScript, "1", refreshChainsKey(accountId), "chains"})
            .integer();
    });
}

void RedisAuthStore::forget(const std::string& accountId) {
    revokeRefreshTokens(accountId);
    redis_.call([&](RedisConnection& c) { c.command({"HDEL", "hs:auth-uids", accountId}); });
}

}  // namespace hs::server
