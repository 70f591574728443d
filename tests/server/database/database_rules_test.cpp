// The access rules table against the whole web side: real accounts, friendships and sign-ins,
// real ID tokens (and an expired one signed with the server's own secret).
#include "rules_table.hpp"
#include "server/accounts/accounts_fixture.hpp"
#include "server/auth/id_tokens.hpp"

namespace hs::server {
namespace {

class DatabaseRules : public AccountsFixture {};

TEST_F(DatabaseRules, OwnersFriendsStrangersAndBadTokensGetTheTablesVerdicts) {
    start();
    test::RuleActors who;
    who.owner = signUp("owner");
    who.friendOf = signUp("friend");
    who.stranger = signUp("stranger");
    befriend(who.owner, who.friendOf);
    for (const char* actor : {"owner", "friend", "stranger"}) {
        json user = signIn(accessToken(actor));
        who.tokens[actor] = user.value("id_token", "");
    }
    std::string error;
    auto secret = IdTokens::open(dataDir, error);
    ASSERT_TRUE(secret) << error;
    auto caller = web->callers().verify(who.tokens["owner"]);
    ASSERT_TRUE(caller);
    std::int64_t now = AccountsService::now();
    who.tokens["expired"] = secret->sign(*caller, now - 7200, now - 1);
    std::string forged = who.tokens["owner"];
    forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
    who.tokens["forged"] = forged;
    test::checkRulesTable(web->port(), who);
}

}  // namespace
}  // namespace hs::server
