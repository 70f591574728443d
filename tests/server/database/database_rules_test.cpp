// The access rules table against the service with a directory of callers made in the test.
#include "db_fixture.hpp"
#include "rules_table.hpp"

namespace hs::test {
namespace {

TEST_F(DatabaseTest, TheRulesTableHoldsWithAnInTestDirectory) {
    start();
    directory.befriend("100000000000001", "100000000000002");
    RuleActors who{"100000000000001", "100000000000002", "100000000000003", {}};
    who.tokens["owner"] = directory.tokenFor(who.owner);
    who.tokens["friend"] = directory.tokenFor(who.friendOf);
    who.tokens["stranger"] = directory.tokenFor(who.stranger);
    who.tokens["expired"] = directory.tokenFor("100000000000004");
    directory.revoke(who.tokens["expired"]);
    who.tokens["forged"] = "tok-100000000000001x";
    checkRulesTable(server->port(), who);
}

}  // namespace
}  // namespace hs::test
