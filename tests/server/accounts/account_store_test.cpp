// What every account and sign-in store must do, whichever backend keeps the data: the
// services rely on these answers. A new backend joins the list of stores below.
#include <gtest/gtest.h>

#include <memory>

#include "server/accounts/sqlite_account_store.hpp"
#include "server/auth/sqlite_auth_store.hpp"
#include "server/redis/redis_account_stores.hpp"
#include "support/cluster.hpp"
#include "support/scratch_dir.hpp"

namespace hs::server {
namespace {

// Lets the tests reach a backend's two stores without knowing its type. The destructor is virtual
// because the fixture deletes a backend through this base.
struct Stores {
    virtual ~Stores() = default;
    virtual AccountStore& accounts() = 0;
    virtual AuthStore& auth() = 0;
};

struct SqliteStores final : Stores {
    // Declared before the two stores that are built on it: members are destroyed in reverse order,
    // so the storage outlives both.
    Storage storage{Storage::fileIn(test::scratchDir("stores")), 2};
    SqliteAccountStore accountStore{storage};
    SqliteAuthStore authStore{storage};
    AccountStore& accounts() override { return accountStore; }
    AuthStore& auth() override { return authStore; }
};

// A real redis-server of its own, as a cluster's web processes share it.
struct RedisStores final : Stores {
    std::string dir = test::scratchDir("redis-stores");
    test::RedisProcess server{std::filesystem::path(dir) / "redis"};
    std::string error;
    Redis redis{RedisSettings{*RedisAddress::parse(server.url(), error), 2}, "stores"};
    RedisAccountStore accountStore{redis};
    RedisAuthStore authStore{redis};
    AccountStore& accounts() override { return accountStore; }
    AuthStore& auth() override { return authStore; }
};

using Factory = std::unique_ptr<Stores> (*)();

class StoreContract : public ::testing::TestWithParam<Factory> {
protected:
    // GetParam() yields the factory and the second call runs it, so each test builds its own
    // backend. The two references below point into this object and must stay declared after it.
    std::unique_ptr<Stores> stores = GetParam()();
    AccountStore& accounts = stores->accounts();
    AuthStore& auth = stores->auth();

    // Derives the other fields from the name: "Ann" gets the display name "Ann!" and the hash
    // "hash-Ann", which tests can then expect.
    std::string add(const std::string& id, const std::string& name) {
        EXPECT_EQ(accounts.create({id, name, name + "!", "hash-" + name}),
                  AccountStore::Created::Ok);
        return id;
    }
};

TEST_P(StoreContract, AccountsAreUniqueByIdAndByNameWhateverTheCase) {
    add("100000000000001", "Ann");
    EXPECT_EQ(accounts.create({"100000000000002", "aNN", "x", "h"}),
              AccountStore::Created::NameTaken);
    EXPECT_EQ(accounts.create({"100000000000001", "bob", "x", "h"}),
              AccountStore::Created::IdTaken);
    // Succeeds only if the refused attempt just above did not reserve the name.
    add("100000000000003", "bob");
    EXPECT_EQ(accounts.byName("ANN")->id, "100000000000001");
    EXPECT_EQ(accounts.byId("100000000000003")->displayName, "bob!");
    EXPECT_FALSE(accounts.byName("cyd"));
    EXPECT_FALSE(accounts.byId("100000000000002"));
    accounts.setPasswordHash("100000000000001", "new-hash");
    EXPECT_EQ(accounts.byName("ann")->passwordHash, "new-hash");
    auto all = accounts.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].userName, "Ann");
    EXPECT_EQ(all[1].userName, "bob");
}

// The account `me` has the highest id, and the five friends have ids ending in 1 to 5, so `ids` is
// already in the order the pages must follow.
TEST_P(StoreContract, FriendshipsGoBothWaysAndPageByIdAfterTheCursor) {
    std::string me = add("100000000000009", "me");
    std::vector<std::string> ids;
    for (int i = 1; i <= 5; ++i) {
        ids.push_back(add("10000000000000" + std::to_string(i), "f" + std::to_string(i)));
        EXPECT_EQ(accounts.befriend(ids.back(), me), AccountStore::FriendChange::Done);
    }
    // The pair was stored as (friend, me); asking for (me, friend) must find the same friendship
    // and not add a second.
    EXPECT_EQ(accounts.befriend(me, ids[0]), AccountStore::FriendChange::Unchanged);
    EXPECT_TRUE(accounts.areFriends(me, ids[2]) && accounts.areFriends(ids[2], me));
    EXPECT_FALSE(accounts.areFriends(ids[0], ids[1]));

    FriendPage first = accounts.friends(me, "", 2);
    ASSERT_EQ(first.friends.size(), 2u);
    EXPECT_EQ(first.friends[0].id, ids[0]);
    EXPECT_EQ(first.friends[1].id, ids[1]);
    EXPECT_TRUE(first.more);
    // The cursor is the last id already seen and is itself left out. After ids[2] exactly two
    // friends remain, so a store that took a full page as a sign of more would answer wrongly
    // here.
    FriendPage last = accounts.friends(me, ids[2], 2);
    ASSERT_EQ(last.friends.size(), 2u);
    EXPECT_EQ(last.friends[1].id, ids[4]);
    EXPECT_FALSE(last.more) << "exactly the last friends: no further page";
    EXPECT_TRUE(accounts.friends(me, ids[4], 2).friends.empty());
    EXPECT_EQ(accounts.friends(ids[3], "", 10).friends.size(), 1u);

    EXPECT_EQ(accounts.unfriend(me, ids[3]), AccountStore::FriendChange::Done);
    EXPECT_EQ(accounts.unfriend(ids[3], me), AccountStore::FriendChange::Unchanged);
    EXPECT_FALSE(accounts.areFriends(ids[3], me));
    EXPECT_EQ(accounts.friends(me, "", 10).friends.size(), 4u);
}

TEST_P(StoreContract, TokensLiveUntilTheyExpireOrAreTakenOrRevoked) {
    std::string ann = add("100000000000001", "ann");
    accounts.addAccessToken("h1", ann, 1000, 500);
    accounts.addAccessToken("h2", ann, 2000, 500);
    EXPECT_EQ(accounts.accessTokenAccount("h1", 999), ann);
    EXPECT_FALSE(accounts.accessTokenAccount("h1", 1000)) << "expired at its time";
    EXPECT_TRUE(accounts.revokeAccessToken("h2"));
    EXPECT_FALSE(accounts.revokeAccessToken("h2"));
    EXPECT_FALSE(accounts.accessTokenAccount("h2", 999));
    EXPECT_GT(accounts.addAppRequest({ann, {ann}, "hi", "", ""}, 500), 0);

    EXPECT_EQ(auth.uidFor(ann, "first-uid"), "first-uid");
    EXPECT_EQ(auth.uidFor(ann, "second-uid"), "first-uid") << "one sign-in id per account";
    auth.addRefreshToken("r1", ann, "c1", 1000, 500);
    auth.addRefreshToken("r2", ann, "c2", 1000, 500);
    using Outcome = AuthStore::Taken::Outcome;
    EXPECT_EQ(auth.takeRefreshToken("r2", 1000).outcome, Outcome::Unknown);
    auto taken = auth.takeRefreshToken("r1", 999);
    EXPECT_EQ(taken.outcome, Outcome::Live);
    EXPECT_EQ(taken.accountId, ann);
    EXPECT_EQ(taken.chain, "c1");
    EXPECT_NE(auth.takeRefreshToken("r1", 999).outcome, Outcome::Live)
        << "each refresh token works once";
}

TEST_P(StoreContract, InvitesAreReadByEachRecipientNewestFirstAndTakenOffOneByOne) {
    std::string ann = add("100000000000001", "ann"), bob = add("100000000000002", "bob"),
                cyd = add("100000000000003", "cyd");
    std::int64_t old = accounts.addAppRequest({ann, {bob}, "old", "", "room:1"}, 100);
    std::int64_t both = accounts.addAppRequest({ann, {bob, cyd}, "hi", "T", "room:2"}, 500);
    std::int64_t newer = accounts.addAppRequest({cyd, {bob}, "me too", "", "room:3"}, 600);
    auto ids = [&](const std::string& who, std::int64_t since, int limit) {
        std::vector<std::int64_t> found;
        for (const auto& invite : accounts.appRequestsTo(who, since, limit))
            found.push_back(invite.id);
        return found;
    };
    EXPECT_EQ(ids(bob, 0, 10), (std::vector{newer, both, old}));
    EXPECT_EQ(ids(bob, 500, 10), (std::vector{newer, both})) << "made at `since` still counts";
    EXPECT_EQ(ids(bob, 0, 1), (std::vector{newer}));
    EXPECT_TRUE(ids(ann, 0, 10).empty()) << "the sender is no recipient";
    auto read = accounts.appRequestsTo(cyd, 0, 10);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].sender, ann);
    EXPECT_EQ(read[0].message, "hi");
    EXPECT_EQ(read[0].title, "T");
    EXPECT_EQ(read[0].data, "room:2");
    EXPECT_EQ(read[0].createdAt, 500);

    EXPECT_TRUE(accounts.removeAppRequest(both, bob));
    EXPECT_FALSE(accounts.removeAppRequest(both, bob)) << "once";
    EXPECT_FALSE(accounts.removeAppRequest(newer, ann)) << "only a recipient takes it off";
    EXPECT_EQ(ids(bob, 0, 10), (std::vector{newer, old}));
    EXPECT_EQ(ids(cyd, 0, 10), (std::vector{both})) << "the other recipient keeps it";
}

TEST_P(StoreContract, ADeletedAccountLeavesNoTraceAndItsNameIsFreeAgain) {
    std::string ann = add("100000000000001", "Ann");
    std::string bob = add("100000000000002", "bob");
    accounts.befriend(ann, bob);
    accounts.addAccessToken("h1", ann, 2000, 500);
    accounts.ban(ann, 1500);
    EXPECT_EQ(auth.uidFor(ann, "ann-uid"), "ann-uid");
    auth.addRefreshToken("r1", ann, "c1", 2000, 500);
    accounts.addAppRequest({bob, {ann}, "hi", "", "room:1"}, 500);

    auth.forget(ann);
    EXPECT_TRUE(accounts.remove(ann));
    EXPECT_FALSE(accounts.remove(ann)) << "no account the second time";
    EXPECT_FALSE(accounts.byId(ann));
    EXPECT_FALSE(accounts.byName("ann"));
    EXPECT_FALSE(accounts.areFriends(bob, ann)) << "the friendship went both ways";
    EXPECT_TRUE(accounts.friends(bob, "", 10).friends.empty());
    EXPECT_FALSE(accounts.accessTokenAccount("h1", 600));
    EXPECT_TRUE(accounts.appRequestsTo(ann, 0, 10).empty());
    EXPECT_NE(auth.takeRefreshToken("r1", 600).outcome, AuthStore::Taken::Outcome::Live);
    ASSERT_EQ(accounts.all().size(), 1u);
    EXPECT_EQ(accounts.all()[0].userName, "bob");

    // A new account may take the name, with no ban, sign-in id or friend of the old one.
    add("100000000000003", "ANN");
    EXPECT_FALSE(accounts.bannedUntil("100000000000003", 600));
    EXPECT_EQ(auth.uidFor(ann, "fresh-uid"), "fresh-uid");
    EXPECT_EQ(accounts.friends(bob, "", 10).friends.size(), 0u);
}

TEST_P(StoreContract, ABanLastsUntilItsEndOrAnUnbanAndANewBanReplacesIt) {
    std::string ann = add("100000000000001", "ann");
    std::string bob = add("100000000000002", "bob");
    EXPECT_FALSE(accounts.bannedUntil(ann, 500));
    EXPECT_FALSE(accounts.unban(ann)) << "not banned";
    accounts.ban(ann, 1000);
    EXPECT_EQ(accounts.bannedUntil(ann, 999), 1000);
    EXPECT_FALSE(accounts.bannedUntil(ann, 1000)) << "over at its end";
    EXPECT_FALSE(accounts.bannedUntil(bob, 500));
    accounts.ban(ann, AccountStore::kForever);
    EXPECT_EQ(accounts.bannedUntil(ann, 5000), AccountStore::kForever);
    EXPECT_TRUE(accounts.unban(ann));
    EXPECT_FALSE(accounts.bannedUntil(ann, 500));
}

TEST_P(StoreContract, AReusedRefreshTokenRevokesItsChainAndAnAccountsTokensEndTogether) {
    using Outcome = AuthStore::Taken::Outcome;
    std::string ann = add("100000000000001", "ann");
    std::string bob = add("100000000000002", "bob");
    auth.addRefreshToken("a1", ann, "chain-a", 2000, 500);
    EXPECT_EQ(auth.takeRefreshToken("a1", 600).outcome, Outcome::Live);
    auth.addRefreshToken("a2", ann, "chain-a", 2000, 600);  // what the refresh handed out
    auth.addRefreshToken("b1", ann, "chain-b", 2000, 600);  // another device's sign-in
    auto reused = auth.takeRefreshToken("a1", 700);
    EXPECT_EQ(reused.outcome, Outcome::Reused);
    EXPECT_EQ(reused.accountId, ann);
    EXPECT_EQ(reused.revoked, 2);
    EXPECT_EQ(auth.takeRefreshToken("a2", 700).outcome, Outcome::Unknown) << "revoked with it";
    EXPECT_EQ(auth.takeRefreshToken("b1", 700).outcome, Outcome::Live) << "another chain";

    accounts.addAccessToken("t1", ann, 2000, 500);
    accounts.addAccessToken("t2", ann, 2000, 500);
    accounts.addAccessToken("t3", bob, 2000, 500);
    auth.addRefreshToken("b2", ann, "chain-b", 2000, 700);
    auth.addRefreshToken("c1", bob, "chain-c", 2000, 700);
    EXPECT_EQ(accounts.revokeAccessTokens(ann), 2);
    EXPECT_EQ(auth.revokeRefreshTokens(ann), 2);  // b1 (used) and b2
    EXPECT_FALSE(accounts.accessTokenAccount("t1", 800));
    EXPECT_EQ(accounts.accessTokenAccount("t3", 800), bob);
    EXPECT_EQ(auth.takeRefreshToken("b2", 800).outcome, Outcome::Unknown);
    EXPECT_EQ(auth.takeRefreshToken("c1", 800).outcome, Outcome::Live);
    EXPECT_EQ(accounts.revokeAccessTokens(ann), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, StoreContract,
    ::testing::Values(
        +[]() -> std::unique_ptr<Stores> { return std::make_unique<SqliteStores>(); },
        +[]() -> std::unique_ptr<Stores> { return std::make_unique<RedisStores>(); }),
    [](const auto& backend) { return std::string(backend.index == 0 ? "sqlite" : "redis"); });

}  // namespace
}  // namespace hs::server
