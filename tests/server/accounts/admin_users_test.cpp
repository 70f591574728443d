// The operator's account and moderation commands in the server binary, and the server
// signing in (or refusing) what they made.
#include <fstream>

#include "accounts_fixture.hpp"
#include "support/server_admin.hpp"

namespace hs::server {
namespace {

// Runs account commands on the fixture's data directory before any server is started, then starts
// the server on the same directory and signs in with what the commands left there. Passwords reach
// the commands in files written by passwordFile, and results come back as an exit code, stdout and
// stderr. The order matters throughout, because later commands and the logins build on the
// accounts, friendships and passwords of earlier ones.
class AdminUsers : public AccountsFixture {
protected:
    test::AdminResult admin(const std::string& args) { return test::runAdmin(dataDir, args); }
    // Writes the text as it is, line end included. The stream is a temporary, so the file is
    // flushed and closed before the path is returned to a command.
    std::string passwordFile(const std::string& name, const std::string& text) {
        std::string path = dataDir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(AdminUsers, AddUsersMakeFriendsAndListThemThenTheServerSignsThemIn) {
    std::string annFile = passwordFile("ann.pw", "first password\n");
    std::string bobFile = passwordFile("bob.pw", "bob's password\r\n");
    auto ann = admin("add-user ann --password-file " + annFile + " --display-name 'Ann Smith'");
    ASSERT_EQ(ann.code, 0) << ann.err;
    std::string annId = ann.out.substr(0, ann.out.find('\t'));
    EXPECT_TRUE(looksLikeAccountId(annId)) << ann.out;
    EXPECT_EQ(ann.out, annId + "\tann\tAnn Smith\n");
    auto bob = admin("add-user bob --password-file " + bobFile);
    ASSERT_EQ(bob.code, 0) << bob.err;
    std::string bobId = bob.out.substr(0, bob.out.find('\t'));
    admin("add-user cyd --password-file " + annFile);

    struct Case {
        std::string args;
        int code;
        std::string says;  // on stdout when 0, else on stderr
    };
    const Case cases[] = {
        {"friends ann bob", 0, "ann and bob are friends"},
        {"friends BOB ann", 1, "are already friends"},
        {"friends ann nobody", 1, "no account has the user name \"nobody\""},
        {"friends ann ann", 2, "cannot be its own friend"},
        {"friends cyd bob", 0, "are friends"},
        {"unfriend bob cyd", 0, "bob and cyd are no longer friends"},
        {"unfriend bob cyd", 1, "are not friends"},
        {"add-user ann --password-file " + bobFile, 2, "is taken"},
        {"add-user dee --password-file " + dataDir + "/missing.pw", 2,
         "cannot read the password file"},
        {"add-user dee --password-file " + passwordFile("short.pw", "short\n"), 2, "8 to 1024"},
        {"add-user 'd e' --password-file " + annFile, 2, "A user name is"},
        {"set-password nobody --password-file " + annFile, 1, "no account has the user name"},
        {"set-password ann --password-file " + bobFile, 0, "the password of ann is changed"},
        {"add-user dee", 2, "--password-file is required"},
    };
    for (const Case& c : cases) {
        auto result = admin(c.args);
        EXPECT_EQ(result.code, c.code) << c.args << ": " << result.out << result.err;
        EXPECT_NE((c.code == 0 ? result.out : result.err).find(c.says), std::string::npos)
            << c.args << ": " << result.out << result.err;
    }
    auto list = admin("list-users");
    EXPECT_EQ(list.code, 0);
    EXPECT_EQ(list.out.substr(0, list.out.find('\n') + 1), ann.out);
    EXPECT_NE(list.out.find(bob.out), std::string::npos);
    EXPECT_NE(list.out.find("\tcyd\tcyd\n"), std::string::npos);

    start();
    EXPECT_EQ(login("ann", "first password").status, 400u) << "the old password is gone";
    std::string token = accessToken("ann", "bob's password");
    json friends = parsed(get("/me/friends", token));
    EXPECT_EQ(friends["data"], (json::array({{{"name", "bob"}, {"id", bobId}}})));
    EXPECT_EQ(parsed(login("bob", "bob's password"))["user_id"], bobId);

    // The commands hashed at the default cost; a login redoes the hash at the server's.
    AccountStore& store = web->stores().accounts();
    EXPECT_NE(store.byName("bob")->passwordHash.find("m=8,t=1,"), std::string::npos);
    EXPECT_NE(store.byName("cyd")->passwordHash.find("m=19456,t=2,"), std::string::npos);
}

TEST_F(AdminUsers, RevokeSessionsAndSetPasswordSignTheAccountOutEverywhereWhileItRuns) {
    start();
    signUp("ann");
    signUp("bob");
    auto sessionOf = [&](const std::string& name) {
        std::string access = accessToken(name);
        return std::pair{access, signIn(access)["refresh_token"].get<std::string>()};
    };
    auto refreshes = [&](const std::string& token) {
        return post("/auth/refresh", json{{"refresh_token", token}}.dump(), "application/json")
                   .status == 200u;
    };
    auto phone = sessionOf("ann"), tablet = sessionOf("ann"), bobs = sessionOf("bob");
    auto revoked = admin("revoke-sessions ANN");
    EXPECT_EQ(revoked.code, 0) << revoked.err;
    EXPECT_NE(revoked.out.find("ann is signed out everywhere; 4 tokens revoked"), std::string::npos)
        << revoked.out;
    for (const auto& [access, refresh] : {phone, tablet}) {
        EXPECT_EQ(get("/me", access).status, 401u);
        EXPECT_FALSE(refreshes(refresh));
    }
    EXPECT_EQ(get("/me", bobs.first).status, 200u) << "other accounts keep theirs";
    EXPECT_TRUE(refreshes(bobs.second));
    EXPECT_EQ(admin("revoke-sessions nobody").code, 1);

    auto again = sessionOf("ann");
    auto changed =
        admin("set-password ann --password-file " + passwordFile("new.pw", "new one!\n"));
    EXPECT_EQ(changed.code, 0) << changed.err;
    EXPECT_EQ(get("/me", again.first).status, 401u);
    EXPECT_FALSE(refreshes(again.second));
    EXPECT_EQ(login("ann", "new one!").status, 200u);
}

// The moderation commands run beside a serving server, on either store.
class Moderation : public OnEachStore<AdminUsers> {
protected:
    test::AdminResult admin(const std::string& args) {
        return test::runAdmin(dataDir, args, redis ? "--storage " + redis->url() : std::string());
    }
    bool refreshes(const std::string& token) {
        return post("/auth/refresh", json{{"refresh_token", token}}.dump(), "application/json")
                   .status == 200u;
    }
};
HS_ON_EACH_STORE(Moderation);

TEST_P(Moderation, ABannedAccountCannotSignInUntilItsBanEndsOrIsLifted) {
    start();
    signUp("ann");
    signUp("bob");
    std::string access = accessToken("ann");
    std::string refresh = signIn(access)["refresh_token"].get<std::string>();
    std::string bobs = accessToken("bob");

    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    const Case refused[] = {
        {"ban nobody", 1, "no account has the user name \"nobody\""},
        {"ban ann --until tomorrow", 2, "is not a UTC date"},
        {"ban ann --until 2027-02-30", 2, "is not a UTC date"},
        {"ban ann --until 2027-02-01T25:00:00Z", 2, "is not a UTC date"},
        {"ban ann --until 2001-01-01", 2, "has passed already"},
        {"unban ann", 1, "ann is not banned"},
        {"unban nobody", 1, "no account has the user name"},
    };
    for (const Case& c : refused) {
        auto result = admin(c.args);
        EXPECT_EQ(result.code, c.code) << c.args << ": " << result.out << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.args << ": " << result.err;
    }
    EXPECT_EQ(get("/me", access).status, 200u) << "a refused ban changes nothing";

    auto banned = admin("ban ANN --until 2099-01-01T12:30:00Z");
    EXPECT_EQ(banned.code, 0) << banned.err;
    EXPECT_NE(banned.out.find("ann is banned until 2099-01-01 12:30 UTC; 2 tokens revoked"),
              std::string::npos)
        << banned.out;
    EXPECT_EQ(get("/me", access).status, 401u) << "signed out everywhere";
    EXPECT_FALSE(refreshes(refresh));
    auto login = this->login("ann");
    EXPECT_EQ(login.status, 403u) << login.body;
    EXPECT_EQ(parsed(login)["error"], "account_banned");
    EXPECT_NE(parsed(login)["error_description"].get<std::string>().find("until 2099-01-01"),
              std::string::npos)
        << login.body;
    EXPECT_EQ(this->login("ann", "wrong password").status, 400u)
        << "a wrong password does not learn of the ban";
    EXPECT_EQ(get("/me", bobs).status, 200u) << "other accounts keep theirs";

    auto forGood = admin("ban ann");
    EXPECT_NE(forGood.out.find("ann is banned for good"), std::string::npos) << forGood.out;
    EXPECT_NE(parsed(this->login("ann"))["error_description"].get<std::string>().find("for good"),
              std::string::npos);
    auto lifted = admin("unban ann");
    EXPECT_EQ(lifted.code, 0) << lifted.err;
    EXPECT_EQ(lifted.out, "ann may sign in again\n");
    EXPECT_EQ(this->login("ann").status, 200u);
}

TEST_P(Moderation, ADeletedAccountIsGoneWithItsSessionsAndFriendships) {
    start();
    std::string annId = signUp("ann");
    std::string bobId = signUp("bob");
    befriend(annId, bobId);
    std::string access = accessToken("ann");
    std::string refresh = signIn(access)["refresh_token"].get<std::string>();

    EXPECT_EQ(admin("delete-user nobody").code, 1);
    auto deleted = admin("delete-user Ann");
    EXPECT_EQ(deleted.code, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "the account ann (" + annId + ") is deleted\n");
    EXPECT_EQ(get("/me", access).status, 401u);
    EXPECT_FALSE(refreshes(refresh));
    EXPECT_EQ(login("ann").status, 400u);
    EXPECT_EQ(parsed(get("/me/friends", accessToken("bob")))["data"], json::array());
    EXPECT_EQ(admin("list-users").out.find("\tann\t"), std::string::npos);
    EXPECT_EQ(admin("delete-user ann").code, 1) << "gone the first time";
    EXPECT_NE(signUp("ann"), annId) << "the name is free again, for a new account";
}

}  // namespace
}  // namespace hs::server
