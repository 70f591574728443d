// The social network's routes as the game's client calls them: sign-up, login, the token's
// life, friends in pages, invites, pictures and what bad input gets back.
#include <thread>

#include "accounts_fixture.hpp"

namespace hs::server {
namespace {

class Accounts : public OnEachStore<AccountsFixture> {};
HS_ON_EACH_STORE(Accounts);

TEST_P(Accounts, LoginGivesATokenThatLogoutRevokesAloneAndWrongCredentialsGetTheOAuthError) {
    start();
    std::string id = signUp("ann");
    EXPECT_TRUE(looksLikeAccountId(id)) << id;

    auto reply = login("ann");
    ASSERT_EQ(reply.status, 200u) << reply.body;
    json token = parsed(reply);
    EXPECT_EQ(token["token_type"], "bearer");
    EXPECT_EQ(token["user_id"], id);
    EXPECT_GT(token["expires_in"].get<double>(), 0);
    EXPECT_EQ(token["access_token"].get<std::string>().size(), 43u);  // 256 bits, base64url
    std::string first = token["access_token"], second = accessToken("ANN");
    EXPECT_NE(first, second);

    auto me = get("/me", first);
    ASSERT_EQ(me.status, 200u);
    EXPECT_EQ(parsed(me), (json{{"id", id}, {"name", "ann Display"}}));

    auto out = probe->request("DELETE", "/me/permissions", "", "", bearer(first));
    EXPECT_EQ(out.status, 200u);
    EXPECT_EQ(parsed(out), (json{{"success", true}}));
    EXPECT_EQ(get("/me", first).status, 401u) << "a revoked token signs nobody in";
    EXPECT_EQ(get("/me", second).status, 200u) << "logout ends only the token it was sent with";
    EXPECT_EQ(probe->request("DELETE", "/me/permissions", "", "", bearer(first)).status, 401u);

    struct Case {
        std::string body, error;
        unsigned status;
    };
    const Case cases[] = {
        {form({{"grant_type", "password"}, {"username", "ann"}, {"password", "wrong horse"}}),
         "invalid_grant", 400},
        {form({{"grant_type", "password"}, {"username", "nobody"}, {"password", "correct horse"}}),
         "invalid_grant", 400},
        {form({{"grant_type", "client_credentials"}}), "unsupported_grant_type", 400},
        {form({{"grant_type", "password"}, {"username", "ann"}}), "invalid_request", 400},
        {"grant_type=password&username=ann&password=%zz", "invalid_request", 400},
        {"grant_type=password&username=ann&username=bob&password=x", "invalid_request", 400},
        {"", "invalid_request", 400},
        {R"({"grant_type": "password"})", "invalid_request", 400},
    };
    for (const Case& c : cases) {
        auto refused = post("/oauth/token", c.body);
        EXPECT_EQ(refused.status, c.status) << c.body;
        json error = parsed(refused);
        EXPECT_EQ(error.value("error", ""), c.error) << c.body << " -> " << refused.body;
        EXPECT_TRUE(error.contains("error_description")) << refused.body;
    }
    // Unknown user and wrong password read the same, so names cannot be probed.
    EXPECT_EQ(post("/oauth/token", cases[0].body).body, post("/oauth/token", cases[1].body).body);
}

TEST_P(Accounts, AnAccessTokenExpires) {
    settings.accounts.accessTokenSeconds = 1;
    start();
    signUp("ann");
    std::string token = accessToken("ann");
    EXPECT_EQ(get("/me", token).status, 200u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    auto late = get("/me", token);
    EXPECT_EQ(late.status, 401u);
    EXPECT_EQ(parsed(late)["error"]["code"], "unauthorized");
    EXPECT_EQ(post("/auth/signin", json{{"access_token", token}}.dump(), "application/json").status,
              401u);
}

TEST_P(Accounts, SignUpRefusesBadAndTakenNamesAndIsOffOnAPublicAddressUnlessTurnedOn) {
    start();
    signUp("ann");
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        unsigned status;
        std::string code;
    };
    const Case cases[] = {
        {{{"username", "ANN"}, {"password", "long enough"}}, 409, "name_taken"},
        {{{"username", "an"}, {"password", "long enough"}}, 400, "bad_account"},
        {{{"username", "ann smith"}, {"password", "long enough"}}, 400, "bad_account"},
        {{{"username", "zed"}, {"password", "short"}}, 400, "bad_account"},
        {{{"username", "zed"}, {"password", "long enough"}, {"display_name", "a\nb"}},
         400,
         "bad_request"},
        {{{"username", "zed"}, {"password", "long enough"}, {"display_name", std::string(65, 'x')}},
         400,
         "bad_account"},
    };
    for (const Case& c : cases) {
        auto reply = post("/accounts", form(c.fields));
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(parsed(reply)["error"]["code"], c.code) << reply.body;
    }
    stop();

    settings.http.bind = "0.0.0.0";
    settings.allowDevCodes = true;  // the leaderboard's codes are not what this is about
    start();
    auto closed = post("/accounts", form({{"username", "zed"}, {"password", "long enough"}}));
    EXPECT_EQ(closed.status, 403u);
    EXPECT_EQ(parsed(closed)["error"]["code"], "sign_up_closed");
    stop();

    settings.accounts.signUp = true;
    start();
    signUp("zed");
}

TEST_P(Accounts, FriendsComeInPagesThatTogetherListEveryFriendOnce) {
    start();
    std::string me = signUp("ann");
    std::vector<std::string> friends;
    std::map<std::string, std::string> names;
    for (int i = 0; i < 7; ++i) {
        std::string name = "friend" + std::to_string(i);
        friends.push_back(signUp(name));
        names[friends.back()] = name + " Display";
        befriend(me, friends.back());
    }
    signUp("stranger");
    std::sort(friends.begin(), friends.end());
    std::string token = accessToken("ann");

    std::vector<std::string> seen;
    std::string next = "/me/friends?limit=3";
    int pages = 0;
    while (!next.empty() && pages < 10) {
        auto reply = get(next, token);
        ASSERT_EQ(reply.status, 200u) << reply.body;
        json page = parsed(reply);
        ++pages;
        EXPECT_LE(page["data"].size(), 3u);
        for (const auto& f : page["data"]) {
            seen.push_back(f["id"]);
            EXPECT_EQ(f["name"], names[f["id"]]);
        }
        next = page["paging"].value("next", "");
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(seen, friends);

    // Without a limit the game's one request gets them all; a friend sees the friendship too.
    json all = parsed(get("/me/friends", token));
    EXPECT_EQ(all["data"].size(), 7u);
    EXPECT_FALSE(all["paging"].contains("next"));
    json theirs = parsed(get("/me/friends", accessToken("friend3")));
    ASSERT_EQ(theirs["data"].size(), 1u);
    EXPECT_EQ(theirs["data"][0], (json{{"name", "ann Display"}, {"id", me}}));
    json none = parsed(get("/me/friends", accessToken("stranger")));
    EXPECT_EQ(none, (json{{"data", json::array()}, {"paging", json::object()}}));
}

TEST_P(Accounts, InvitesGoToFriendsOnlyAndAnswerWithTheRequestAndItsRecipients) {
    start();
    std::string me = signUp("ann"), bo = signUp("bob"), cy = signUp("cyd"),
                stranger = signUp("dee");
    befriend(me, bo);
    befriend(me, cy);
    std::string token = accessToken("ann");
    auto invite = [&](const json& body) {
        return post("/me/apprequests", body.dump(), "application/json", bearer(token));
    };
    auto sent = invite({{"message", "Come and hide!"},
                        {"title", "Hide & Seek"},
                        {"to", {bo, cy, bo}},
                        {"data", ""}});
    ASSERT_EQ(sent.status, 200u) << sent.body;
    json result = parsed(sent);
    EXPECT_FALSE(result.value("request", "").empty());
    EXPECT_EQ(result["to"], (json{bo, cy}));

    const json refused[] = {
        {{"message", "hi"}, {"to", {stranger}}},
        {{"message", "hi"}, {"to", json::array()}},
        {{"message", "hi"}, {"to", {42}}},
        {{"message", ""}, {"to", {bo}}},
        {{"message", std::string(1001, 'x')}, {"to", {bo}}},
        {{"to", {bo}}},
        json::array({1, 2}),
    };
    for (const json& body : refused) {
        auto reply = invite(body);
        EXPECT_EQ(reply.status, 400u) << body.dump();
        EXPECT_EQ(parsed(reply)["error"]["code"], "bad_request") << reply.body;
    }
    EXPECT_EQ(post("/me/apprequests", "{not json", "application/json", bearer(token)).status, 400u);
    EXPECT_EQ(
        post("/me/apprequests", R"({"message": "hi", "to": [")" + bo + "\"]}", "application/json")
            .status,
        401u);
}

TEST_P(Accounts, AnInviteIsReadByItsRecipientWithTheSendersNameUntilTakenOff) {
    start();
    std::string me = signUp("ann"), bo = signUp("bob");
    befriend(me, bo);
    auto sent =
        post("/me/apprequests", json{{"message", "Come"}, {"to", {bo}}, {"data", "room:x"}}.dump(),
             "application/json", bearer(accessToken("ann")));
    ASSERT_EQ(sent.status, 200u) << sent.body;
    const std::string id = parsed(sent)["request"];
    std::string bobToken = accessToken("bob");
    json received = parsed(get("/me/apprequests", bobToken));
    ASSERT_EQ(received["data"].size(), 1u) << received.dump();
    const json& invite = received["data"][0];
    EXPECT_EQ(invite["id"], id);
    EXPECT_EQ(invite["from"], (json{{"id", me}, {"name", "ann Display"}}));
    EXPECT_EQ(invite["data"], "room:x");
    EXPECT_EQ(invite["message"], "Come");
    EXPECT_TRUE(parsed(get("/me/apprequests", accessToken("ann")))["data"].empty());

    auto remove = [&](const std::string& target, const std::string& token) {
        return probe->request("DELETE", target, "", "application/json", bearer(token)).status;
    };
    EXPECT_EQ(remove("/me/apprequests/" + id, accessToken("ann")), 404u) << "not the sender's";
    for (const char* bad : {"/me/apprequests/0", "/me/apprequests/x1", "/me/apprequests/-3"})
        EXPECT_EQ(remove(bad, bobToken), 404u) << bad;
    EXPECT_EQ(remove("/me/apprequests/" + id, bobToken), 200u);
    EXPECT_EQ(remove("/me/apprequests/" + id, bobToken), 404u);
    EXPECT_TRUE(parsed(get("/me/apprequests", bobToken))["data"].empty());
    EXPECT_EQ(get("/me/apprequests", "").status, 401u);
}

TEST_P(Accounts, BadRequestsGetTheRightStatusAndAJsonError) {
    settings.http.maxBodyBytes = 4096;
    start();
    std::string token = (signUp("ann"), accessToken("ann"));
    struct Case {
        std::string method, target, body, token;
        unsigned status;
        std::string code;
    };
    const Case cases[] = {
        {"GET", "/me", "", "", 401, "unauthorized"},
        {"GET", "/me", "", "not-a-token", 401, "unauthorized"},
        {"GET", "/me/friends", "", "", 401, "unauthorized"},
        {"GET", "/me/friends?limit=0", "", token, 400, "bad_limit"},
        {"GET", "/me/friends?limit=501", "", token, 400, "bad_limit"},
        {"GET", "/me/friends?limit=ten", "", token, 400, "bad_limit"},
        {"GET", "/me/friends?after=x%27%20OR%201=1", "", token, 400, "bad_cursor"},
        {"DELETE", "/me/permissions", "", "", 401, "unauthorized"},
        {"POST", "/me", "", token, 405, "method_not_allowed"},
        {"GET", "/me/nothing/here", "", token, 404, "not_found"},
        {"GET", "/abc/picture", "", "", 404, "not_found"},
        {"GET", "/999999999999999/picture", "", "", 404, "not_found"},
        {"GET", "/%ff/picture", "", "", 400, "bad_request"},
        {"POST", "/auth/signin", "{\"access_token\": ", "", 400, "bad_request"},
        {"POST", "/auth/signin", "{\"access_token\": 5}", "", 400, "bad_request"},
        {"POST", "/auth/signin", "{\"access_token\": \"made-up\"}", "", 401, "invalid_token"},
        {"POST", "/auth/refresh", "[]", "", 400, "bad_request"},
        {"POST", "/auth/refresh", "{\"refresh_token\": \"made-up\"}", "", 401, "invalid_token"},
        {"POST", "/accounts", "username=%", "", 400, "bad_request"},
        {"POST", "/oauth/token", std::string(5000, 'x'), "", 413, "body_too_large"},
        {"POST", "/me/apprequests", std::string(5000, ' '), token, 413, "body_too_large"},
    };
    for (const Case& c : cases) {
        auto headers = c.token.empty() ? std::map<std::string, std::string>{} : bearer(c.token);
        auto reply = probe->request(c.method, c.target, c.body, "application/json", headers);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << " " << reply.body;
        json error = parsed(reply);
        ASSERT_TRUE(error.is_object() && error["error"].is_object()) << reply.body;
        EXPECT_EQ(error["error"]["code"], c.code) << c.method << " " << c.target;
    }
}

TEST_P(Accounts, LoginAttemptsAreLimitedPerAccountAndPerAddress) {
    settings.accounts.loginLimits = {3, 5, 3600};
    start();
    signUp("ann");
    signUp("bob");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login("ann", "wrong horse").status, 400u);
    auto limited = login("ann");
    EXPECT_EQ(limited.status, 429u) << "even the right password waits once the account is limited";
    EXPECT_EQ(parsed(limited).value("error", ""), "too_many_attempts");
    EXPECT_EQ(limited.headers["Retry-After"], "3600");
    EXPECT_EQ(login("bob").status, 200u) << "another account is not limited";
    EXPECT_EQ(login("cyd").status, 429u) << "the address has used its five attempts";
    EXPECT_EQ(login("bob").status, 429u);
}

}  // namespace
}  // namespace hs::server
