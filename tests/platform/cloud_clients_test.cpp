#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/main_thread.hpp"
#include "platform/services/cloud_setup.hpp"
#include "platform/services/device.hpp"
#include "platform/services/scripted_cloud_database.hpp"
#include "platform/services/server_auth_service.hpp"
#include "platform/services/server_cloud_database.hpp"
#include "platform/services/server_social_network.hpp"
#include "platform/services/web_address.hpp"
#include "support/test_backend.hpp"

namespace hs {
namespace {

using nlohmann::json;
using test::BackendReply;
using test::BackendRequest;
using test::TestBackend;

// Drains the main-thread queue, as frames would, until `done` holds.
bool pumpUntil(const std::function<bool()>& done, double seconds = 5) {
    // Draining comes before the check, so a callback already queued counts in the same round.
    // Callbacks run inside this call, which is why tests can let them write to local variables.
    return TestBackend::waitFor(
        [&] {
            MainThreadQueue::drain();
            return done();
        },
        seconds);
}

// Shortens each message to its operation and path, or to its token when it has no path: {"op":
// "auth", "token": "id-2"} becomes "auth id-2".
std::vector<std::string> ops(const std::vector<json>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.value("op", "") + " " + m.value("path", m.value("token", "")));
    return out;
}

// A database client whose token store starts empty, so each test decides when it may connect by
// setting a token. The backend accepts "id-1" from the start; any other token has to be announced
// with acceptToken first.
class DatabaseClient : public ::testing::Test {
protected:
    TestBackend backend;
    std::shared_ptr<IdTokenStore> tokens = std::make_shared<IdTokenStore>();
    // Members are built in declaration order, so tokens must stay above db, which is constructed
    // from it.
    ServerCloudDatabase db{tokens, ServerCloudDatabase::Settings{1, 0.02, 0.05}};
    std::vector<std::string> reports;

    DatabaseClient() {
        backend.acceptToken("id-1");
        db.setDatabaseUrl(backend.url());
    }
    // Records every report as "path=text" or "error reason". A path without a value gives an empty
    // text, so its first report ends in "=".
    int watch(const std::string& path) {
        return db.subscribe(path, [this](const ValueChange& change) {
            reports.push_back(change.error.empty()
                                  ? change.snapshot.path + "=" + change.snapshot.text()
                                  : "error " + change.error);
        });
    }
};

// All five calls are made while the token store is empty. They have to be kept, writes, read and
// subscription alike, and sent in one sequence when the token arrives.
TEST_F(DatabaseClient, WaitsForATokenThenSendsEverythingInTheOrderIssuedOverOneSocket) {
    db.setValue("users/7/ChallengeData/ChallengeStatus", "NewChallenge");
    db.setValue("users/7/ChallengeData/SenderID", "5");
    std::optional<DatabaseRead> read;
    db.readOnce("users/7/ChallengeData/SenderID", [&](const DatabaseRead& r) { read = r; });
    watch("users/7/ChallengeData/ServerConfig");
    db.setValue("users/7/ChallengeData/ServerConfig", "57");
    ASSERT_FALSE(TestBackend::waitFor([&] { return backend.socketsOpened() > 0; }, 0.2))
        << "nothing may go out before there is an ID token";

    tokens->set("id-1");
    ASSERT_TRUE(pumpUntil([&] { return read && reports.size() == 2; }));
    EXPECT_EQ(ops(backend.received()),
              (std::vector<std::string>{
                  "set users/7/ChallengeData/ChallengeStatus", "set users/7/ChallengeData/SenderID",
                  "get users/7/ChallengeData/SenderID", "sub users/7/ChallengeData/ServerConfig",
                  "set users/7/ChallengeData/ServerConfig"}));
    EXPECT_EQ(backend.socketsOpened(), 1);
    EXPECT_TRUE(read->completed());
    EXPECT_EQ(read->snapshot.text(), "5") << "the read sees the writes issued before it";
    EXPECT_EQ(reports, (std::vector<std::string>{"users/7/ChallengeData/ServerConfig=",
                                                 "users/7/ChallengeData/ServerConfig=57"}))
        << "the current value (none) first, then the change";
}

TEST_F(DatabaseClient, AReconnectReplaysNothingButReportsWhatChangedMeanwhileAndAnswersHeldReads) {
    tokens->set("id-1");
    backend.setValue("users/1/OnlineStatus", "Online");
    watch("users/1/OnlineStatus");
    ASSERT_TRUE(pumpUntil([&] { return reports.size() == 1; }));

    backend.holdReads(true);
    std::optional<DatabaseRead> read;
    db.readOnce("users/1/OnlineStatus", [&](const DatabaseRead& r) { read = r; });
    // Two messages, the subscription and the read, have reached the backend, so the drop below
    // hits a read that was sent but not answered.
    ASSERT_TRUE(TestBackend::waitFor([&] { return backend.received().size() == 2; }));
    backend.dropConnections();
    // Released only after the drop. Released earlier, the first connection could answer the read
    // and the resending would go untested.
    backend.holdReads(false);
    ASSERT_TRUE(pumpUntil([&] { return read.has_value(); }))
        << "an unanswered read goes again on the next connection instead of failing";
    EXPECT_TRUE(read->completed());
    EXPECT_EQ(read->snapshot.text(), "Online");
    EXPECT_EQ(backend.socketsOpened(), 2);
    EXPECT_EQ(reports.size(), 1u) << "the same value again after a reconnect is no change";

    backend.dropConnections();
    backend.setValue("users/1/OnlineStatus", "Playing");  // while the client is away
    ASSERT_TRUE(pumpUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.back(), "users/1/OnlineStatus=Playing");
    // The condition never holds, so this pumps for the full 0.1 s and gives a duplicate report
    // time to show up.
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(DatabaseClient, ARenewedTokenGoesToTheOpenSocketAndAWithdrawnOneClosesIt) {
    tokens->set("id-1");
    watch("users/1/OnlineStatus");
    ASSERT_TRUE(pumpUntil([&] { return reports.size() == 1; }));
    // Accepted before the client is given it, so that the backend does not refuse the renewal.
    backend.acceptToken("id-2");
    tokens->set("id-2");
    // The second message is the auth one; the first was the subscription.
    ASSERT_TRUE(TestBackend::waitFor([&] { return backend.received().size() == 2; }));
    EXPECT_EQ(ops(backend.received()).back(), "auth id-2");
    EXPECT_EQ(backend.socketsOpened(), 1);

    // An empty token means signed out. The client stays usable: the next token opens a socket
    // again.
    tokens->set("");
    ASSERT_TRUE(TestBackend::waitFor([&] { return backend.openSockets() == 0; }));
    tokens->set("id-1");
    ASSERT_TRUE(TestBackend::waitFor([&] { return backend.openSockets() == 1; }));
}

// Three of the four paths are malformed and must be stopped in the client, so the backend sees
// just the subscription to forbidden/1. That one is well formed and is refused by the backend
// itself, which is why its report comes second.
TEST_F(DatabaseClient, BadPathsAndRefusedSubscriptionsReportAnErrorOnceAndNothingElse) {
    tokens->set("id-1");
    std::optional<DatabaseRead> read;
    db.readOnce("users/../x", [&](const DatabaseRead& r) { read = r; });
    watch("users//x");
    watch("forbidden/1");
    // This write has no callback, so its refusal shows only in the message being absent from the
    // backend's list.
    db.setValue("users/a.b", "x");
    ASSERT_TRUE(pumpUntil([&] { return read && reports.size() == 2; }));
    EXPECT_EQ(read->status, DatabaseRead::Status::Failed);
    EXPECT_EQ(reports[0], "error the path has an empty key");
    EXPECT_EQ(reports[1], "error Permission denied");
    // A refused subscription is over: a later change of the value must not reach its callback.
    backend.setValue("forbidden/1", "x");
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(ops(backend.received()), std::vector<std::string>{"sub forbidden/1"});
}

// invalidDatabasePath returns the reason a path is bad, or an empty text for a good one, hence the
// comparison of empty() with good. The last two cases mark the length limit: a key of 128
// characters passes and one of 129 does not.
TEST(DatabasePaths, KeysMustBeShortAndPlain) {
    struct Case {
        std::string path;
        bool good;
    } cases[] = {{"users/1234/ChallengeData/SenderID", true},
                 {"users", true},
                 {"", false},
                 {"/users", false},
                 {"users/", false},
                 {"users//x", false},
                 {"users/a.b", false},
                 {"users/$x", false},
                 {"users/[0]", false},
                 {"users/#", false},
                 {std::string("users/a\nb"), false},
                 {"users/" + std::string(129, 'k'), false},
                 {"users/" + std::string(128, 'k'), true}};
    for (const Case& c : cases) EXPECT_EQ(invalidDatabasePath(c.path).empty(), c.good) << c.path;
}

// The authentication client against scripted sign-in and renewal replies.
class AuthClient : public ::testing::Test {
protected:
    TestBackend backend;
    std::shared_ptr<IdTokenStore> tokens = std::make_shared<IdTokenStore>();
    std::atomic<int> refreshes = 0;
    // Any value but 200 makes the refresh route refuse; the reply is a 401 whatever the value.
    std::atomic<int> refreshStatus = 200;
    // Optional so that it can be built in the constructor's body, once both routes are in place.
    std::optional<ServerAuthService> auth;
    std::vector<std::string> events;

    AuthClient() {
        // Parsing without exceptions turns a malformed body into a value that is not an object, so
        // it gets the same 401 as a wrong token.
        backend.route("POST /auth/signin", [](const BackendRequest& r) {
            auto body = json::parse(r.body, nullptr, false);
            if (!body.is_object() || body.value("access_token", "") != "social-ok")
                return BackendReply{
                    401, R"({"error": {"code": 401, "message": "The access token is not valid"}})"};
            // The token lasts 0.4 s, short enough for several renewals within one test.
            return BackendReply{200, json{{"uid", "u1"},
                                          {"display_name", "Ann"},
                                          {"photo_url", "http://x/1/picture"},
                                          {"id_token", "id-0"},
                                          {"refresh_token", "r-0"},
                                          {"expires_in", 0.4}}
                                         .dump()};
        });
        backend.route("POST /auth/refresh", [this](const BackendRequest& r) {
            // Refresh tokens work once, in sequence: call n must present r-(n-1) and receives id-n
            // and r-n. The first call therefore needs r-0 from the sign-in and returns id-1 and
            // r-1; a client that kept sending r-0 would be refused on the second.
            int n = ++refreshes;
            auto body = json::parse(r.body, nullptr, false);
            if (refreshStatus != 200 ||
                body.value("refresh_token", "") != "r-" + std::to_string(n - 1))
                return BackendReply{
                    401, R"({"error": {"code": 401, "message": "refresh token revoked"}})"};
            return BackendReply{200, json{{"id_token", "id-" + std::to_string(n)},
                                          {"refresh_token", "r-" + std::to_string(n)},
                                          {"expires_in", 0.4}}
                                         .dump()};
        });
        auth.emplace(ServerAuthService::Settings{backend.url(), 0.75, 0.05}, tokens);
        // Reads currentUser() inside the notification, so the events also show that the user is
        // already set or cleared when listeners hear of it.
        auth->addStateChanged([this] {
            events.push_back(auth->currentUser() ? "state " + auth->currentUser()->userId
                                                 : "state none");
        });
    }
    void signIn(const std::string& socialToken) {
        auth->signInWithAccessToken(socialToken, [this](const AuthSignInResult& r) {
            events.push_back(r.status == AuthSignInResult::Status::Succeeded
                                 ? "signed in " + r.user.displayName + " " + r.user.photoUrl
                                 : "failed " + r.error);
        });
    }
};

TEST_F(AuthClient, ASignInNotifiesThenCompletesAndTheIdTokenIsRenewedBeforeItExpires) {
    signIn("social-ok");
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"state u1", "signed in Ann http://x/1/picture"}));
    EXPECT_EQ(tokens->get(), "id-0");
    // Reaching three takes a client that stores each new refresh token, because the route refuses
    // an old one.
    ASSERT_TRUE(pumpUntil([&] { return auth->renewals() >= 3; }, 3));
    // Only the prefix is compared, as another renewal may land between the wait and this line.
    EXPECT_EQ(tokens->get().substr(0, 3), "id-");
    EXPECT_NE(tokens->get(), "id-0");
    EXPECT_EQ(events.size(), 2u) << "renewals change no user";
}

TEST_F(AuthClient, ARefusedRenewalEndsTheSessionWithANotification) {
    signIn("social-ok");
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    // Set after the sign-in has completed, so it is a renewal made by the client on its own that
    // gets refused.
    refreshStatus = 401;
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }, 3));
    EXPECT_EQ(events.back(), "state none");
    EXPECT_FALSE(auth->currentUser());
    // The session's end empties the store as well, which is the signal that makes a database
    // client sharing it close its socket.
    EXPECT_EQ(tokens->get(), "");
}

TEST_F(AuthClient, AFailedSignInCarriesTheServersReasonAndChangesNothing) {
    signIn("social-bad");
    // One event is expected, not two: there was no user before and there is none after, so no
    // state notification goes out.
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], "failed The access token is not valid");
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(tokens->get(), "");
}

TEST(AuthClientOffline, ASignInWithTheServerDownFailsWithAReason) {
    int port;
    {
        // Started only to obtain a port number. It is destroyed at the end of the block, so
        // nothing listens there when the client connects.
        TestBackend gone;
        port = gone.port();
    }
    auto tokens = std::make_shared<IdTokenStore>();
    ServerAuthService auth({"http://127.0.0.1:" + std::to_string(port)}, tokens);
    std::optional<AuthSignInResult> result;
    auth.signInWithAccessToken("x", [&](const AuthSignInResult& r) { result = r; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, AuthSignInResult::Status::Failed);
    EXPECT_NE(result->error.find("cannot be reached"), std::string::npos) << result->error;
}

// Answers the way a player would: whatever the test put in `answers`, one per opening.
class ScriptedDialog final : public SignInDialog {
public:
    // Taken from the front, one for each open() and one for each showError(), so a rejected answer
    // is followed by the next within the same opening.
    std::vector<std::optional<SignInForm>> answers;  // nullopt: press Cancel
    std::vector<std::string> errors;
    int opened = 0;

    void open(std::function<void(const SignInForm&)> onSubmit,
              std::function<void()> onCancel) override {
        ++opened;
        open_ = true;
        submit_ = std::move(onSubmit);
        cancel_ = std::move(onCancel);
        next();
    }
    void setBusy(bool) override {}
    void showError(const std::string& text) override {
        errors.push_back(text);
        next();
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    void next() {
        // With no answers left the dialog stays open and silent; a login waiting on it then runs
        // into its timeout.
        if (answers.empty()) return;
        auto answer = answers.front();
        answers.erase(answers.begin());
        // Posted and not called directly, so that the client's call to open() or showError()
        // returns before the answer reaches it. The answer is captured by value because its entry
        // has just been erased.
        MainThreadQueue::post([this, answer] {
            if (answer)
                submit_(*answer);
            else
                cancel_();
        });
    }
    bool open_ = false;
    std::function<void(const SignInForm&)> submit_;
    std::function<void()> cancel_;
};

// Keeps the list it was offered for the test to inspect and answers with `choose`. That is read
// when the posted task runs, not at the opening, and is not checked against the offered friends.
class ScriptedPicker final : public FriendPicker {
public:
    std::vector<PickableFriend> offered;
    std::vector<std::string> choose;  // empty: Cancel
    void open(const std::string&, const std::string&, const std::vector<PickableFriend>& friends,
              std::function<void(const std::vector<std::string>&)> onSend,
              std::function<void()> onCancel) override {
        offered = friends;
        open_ = true;
        MainThreadQueue::post([this, onSend, onCancel] {
            if (choose.empty())
                onCancel();
            else
                onSend(choose);
        });
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    bool open_ = false;
};

// A backend with one account, "ann", and a session directory of its own for each process and test.
// A token is valid as long as it is in liveTokens, so a test can end a session from the server's
// side by clearing the set.
class SocialClient : public ::testing::Test {
protected:
    TestBackend backend;
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("hs-social-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ScriptedDialog dialog;
    ScriptedPicker picker;
    std::vector<std::string> shown;
    std::set<std::string> liveTokens;

    SocialClient() {
        std::filesystem::remove_all(dir);
        backend.route("POST /oauth/token", [this](const BackendRequest& r) {
            // The whole body is compared, which also fixes the form encoding: the password s&cret!
            // must arrive as s%26cret%21, or its & would split the field. The order of the fields
            // matters too.
            if (r.body != "grant_type=password&password=s%26cret%21&username=ann")
                return BackendReply{
                    400,
                    R"({"error": "invalid_grant", "error_description": "Wrong user name or password."})"};
            liveTokens.insert("tok-1");
            return BackendReply{
                200,
                R"({"access_token": "tok-1", "token_type": "bearer", "expires_in": 3600, "user_id": "1001"})"};
        });
        backend.route("GET /me", [this](const BackendRequest& r) {
            // "Bearer " takes seven characters, so "Bearer tok-1" yields "tok-1"; a shorter header
            // carries no token and counts as expired.
            bool live = r.authorization.size() > 7 && liveTokens.count(r.authorization.substr(7));
            return live
                       ? BackendReply{200, R"({"id": "1001", "name": "Ann"})"}
                       : BackendReply{
                             401,
                             R"({"error": {"code": 401, "message": "The access token has expired"}})"};
        });
        backend.route("GET /me/friends", [](const BackendRequest&) {
            return BackendReply{
                200,
                R"({"data": [{"name": "Bo", "id": "1002"}, {"name": "Cy", "id": "1003"}], "paging": {}})"};
        });
        // Echoes the recipients, so that the result shows whom the client really addressed.
        backend.route("POST /me/apprequests", [](const BackendRequest& r) {
            return BackendReply{200,
                                json{{"request", "9"}, {"to", json::parse(r.body)["to"]}}.dump()};
        });
        // Revokes the token the request itself presents.
        backend.route("DELETE /me/permissions", [this](const BackendRequest& r) {
            liveTokens.erase(r.authorization.substr(7));
            return BackendReply{200, R"({"success": true})"};
        });
    }
    ~SocialClient() override { std::filesystem::remove_all(dir); }

    // Returns a client whose init has called back. Every client of a test uses the same session
    // file, so a second call stands for the next start of the game and finds what the first one
    // saved.
    std::unique_ptr<ServerSocialNetwork> client() {
        auto c = std::make_unique<ServerSocialNetwork>(
            ServerSocialNetwork::Settings{backend.url() + "/", dir / "social_session.json"}, dialog,
            picker);
        bool ready = false;
        c->init([&] { ready = true; }, [this](bool s) { shown.push_back(s ? "shown" : "hidden"); });
        pumpUntil([&] { return ready; });
        return c;
    }
    // Waits for the login's callback. Without one the test fails, and the caller gets a "no
    // answer" result instead of reading an empty optional.
    SocialResult login(ServerSocialNetwork& c) {
        std::optional<SocialResult> result;
        c.logInWithReadPermissions({"public_profile", "email", "user_friends"},
                                   [&](const SocialResult& r) { result = r; });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        return result.value_or(SocialResult{"no answer", false, ""});
    }
};

TEST_F(SocialClient, TheDialogSaysWhatWentWrongThenLogsInAndKeepsTheTokenPrivately) {
    auto c = client();
    // All three answers belong to one opening. The backend rejects the wrong password, while the
    // empty one is caught by the client: its message is not one the token route can send.
    dialog.answers = {SignInForm{"ann", "wrong"}, SignInForm{"ann", ""},
                      SignInForm{"ann", "s&cret!"}};
    SocialResult result = login(*c);
    EXPECT_TRUE(result.error.empty());
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.rawResult.find("tok-1"), std::string::npos) << "the token stays in the client";
    EXPECT_EQ(dialog.errors, (std::vector<std::string>{"Wrong user name or password.",
                                                       "Enter your user name and password."}));
    // One hidden and one shown cover the whole dialog; the two errors in between add no further
    // calls.
    EXPECT_EQ(shown, (std::vector<std::string>{"hidden", "shown"}));
    ASSERT_TRUE(c->isLoggedIn());
    EXPECT_EQ(c->currentAccessToken()->userId, "1001");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "social_session.json").c_str(), &info), 0);
    // The mask drops the file-type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next start logs in with the saved token, without asking.
    auto next = client();
    EXPECT_TRUE(login(*next).error.empty());
    EXPECT_TRUE(next->isLoggedIn());
    // Still the single opening of the first login.
    EXPECT_EQ(dialog.opened, 1);
}

TEST_F(SocialClient, ARevokedSavedTokenAsksAgainAndCancellingLeavesTheClientLoggedOut) {
    auto c = client();
    dialog.answers = {SignInForm{"ann", "s&cret!"}};
    ASSERT_TRUE(login(*c).error.empty());
    // The saved file still exists, so the next client tries its token and has to cope with the
    // refusal.
    liveTokens.clear();  // the server forgot the session

    auto next = client();
    dialog.answers = {std::nullopt};
    SocialResult result = login(*next);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(next->isLoggedIn());
    // One opening for each login, the second because the saved token was no longer accepted.
    EXPECT_EQ(dialog.opened, 2);
    // The refused token's file is removed even though the player cancelled, so a later start does
    // not try it again.
    EXPECT_FALSE(std::filesystem::exists(dir / "social_session.json"));
}

TEST_F(SocialClient, GraphRequestsInvitesThroughThePickerAndLogout) {
    auto c = client();
    dialog.answers = {SignInForm{"ann", "s&cret!"}};
    ASSERT_TRUE(login(*c).error.empty());

    std::optional<SocialResult> friends;
    c->graphGet("/me/friends", [&](const SocialResult& r) { friends = r; });
    ASSERT_TRUE(pumpUntil([&] { return friends.has_value(); }));
    EXPECT_TRUE(friends->error.empty());
    EXPECT_EQ(json::parse(friends->rawResult)["data"].size(), 2u);

    // The backend lists Bo (1002) and Cy (1003) as friends. The request excludes 1003, which
    // leaves Bo as the only one to offer.
    AppRequest invite{"Play with me", "Hide & Seek", {}, {}, {"1003"}, std::nullopt, ""};
    picker.choose = {"1002"};
    std::optional<SocialResult> sent;
    c->appRequest(invite, [&](const SocialResult& r) { sent = r; });
    ASSERT_TRUE(pumpUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(sent->error.empty());
    EXPECT_EQ(json::parse(sent->rawResult)["to"], json::array({"1002"}));
    ASSERT_EQ(picker.offered.size(), 1u) << "excluded friends are not offered";
    EXPECT_EQ(picker.offered[0].name, "Bo");

    picker.choose.clear();
    // Cleared first, or the wait below would be satisfied at once by the previous answer.
    sent.reset();
    c->appRequest(invite, [&](const SocialResult& r) { sent = r; });
    ASSERT_TRUE(pumpUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(sent->cancelled);
    EXPECT_TRUE(sent->rawResult.empty());

    // The local part is complete when logOut() returns, so it is checked directly. Revoking the
    // token takes a request to the server and has to be waited for.
    c->logOut();
    EXPECT_FALSE(c->isLoggedIn());
    EXPECT_FALSE(std::filesystem::exists(dir / "social_session.json"));
    ASSERT_TRUE(TestBackend::waitFor([&] { return liveTokens.empty(); }))
        << "logout revokes the token on the server";
}

TEST(Reachability, AShortConnectionAttemptToTheServer) {
    int closedPort;
    {
        TestBackend gone;
        closedPort = gone.port();
    }
    TestBackend backend;
    EXPECT_TRUE(canConnect("127.0.0.1:" + std::to_string(backend.port()), 0.5));
    EXPECT_FALSE(canConnect("127.0.0.1:" + std::to_string(closedPort), 0.5));
    // An address without a port gives false, like a failed connection.
    EXPECT_FALSE(canConnect("no-port", 0.5));
    // The device judges the network by its configured server address, so a closed port there
    // counts as unreachable.
    DesktopDevice device({true, {}, "1", "p", 1, "127.0.0.1:" + std::to_string(closedPort)});
    EXPECT_FALSE(device.networkReachable());
}

TEST(CloudSetupCheck, OnlyTheLocalSetUpIsChecked) {
    auto dir = std::filesystem::temp_directory_path() / ("hs-setup-" + std::to_string(::getpid()));
    struct Case {
        std::string url;
        bool available;
    } cases[] = {{"http://127.0.0.1:1", true},  // nothing listens there: not asked
                 {"http://example.invalid", true},
                 {"https://127.0.0.1", true},
                 {"ftp://127.0.0.1", false},
                 {"http://", false},
                 {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(LocalCloudSetup::check(c.url, dir).status == DependencyCheck::Status::Available,
                  c.available)
            << c.url;
    EXPECT_EQ(LocalCloudSetup::check("http://h", "/proc/no-such-dir").status,
              DependencyCheck::Status::Unavailable);
    std::filesystem::remove_all(dir);
}

TEST(WebAddresses, TakeTheSchemesPortAndKeepAPathPrefix) {
    struct Case {
        std::string url;
        bool valid;
        bool tls;
        std::string hostAndPort, path;
    } cases[] = {{"http://127.0.0.1:8080", true, false, "127.0.0.1:8080", ""},
                 {"http://game.example", true, false, "game.example:80", ""},
                 {"https://game.example", true, true, "game.example:443", ""},
                 {"https://game.example:8443/hs/", true, true, "game.example:8443", "/hs"},
                 {"https://", false},
                 {"https://:443", false},
                 {"https://h:", false},
                 {"https://h:44x", false},
                 {"https://user@h", false},
                 {"ws://h", false},
                 {"", false}};
    for (const Case& c : cases) {
        auto address = parseWebAddress(c.url);
        ASSERT_EQ(address.has_value(), c.valid) << c.url;
        if (!address) continue;
        EXPECT_EQ(address->tls, c.tls) << c.url;
        EXPECT_EQ(address->hostAndPort(), c.hostAndPort) << c.url;
        EXPECT_EQ(address->path, c.path) << c.url;
    }
}

TEST(ScriptedDatabase, AnswersLikeTheRealClient) {
    ScriptedCloudDatabase db;
    std::vector<std::string> reports;
    db.setValue("users/1/ChallengeData/SenderID", "myid");
    db.subscribe("users/1/ChallengeData/SenderID", [&](const ValueChange& c) {
        reports.push_back(c.error.empty() ? c.snapshot.text() : "error " + c.error);
    });
    // Delivers the current value before the next writes, so that "myid" is reported on its own.
    MainThreadQueue::drain();
    // Writing the parent replaces everything below it, yet a subscription to a child reports only
    // if the child's own value differs.
    db.setValue("users/1/ChallengeData", json{{"SenderID", "myid"}});  // the same value
    db.setValue("users/1/ChallengeData/SenderID", "5");
    MainThreadQueue::drain();
    EXPECT_EQ(reports, (std::vector<std::string>{"myid", "5"}));

    // Holds back reads of this path alone, so the later read of users/1 overtakes it.
    db.readOutcomeFor["users/2/OnlineStatus"] = ScriptedCloudDatabase::ReadOutcome::Hold;
    std::vector<std::string> reads;
    db.readOnce("users/2/OnlineStatus", [&](const DatabaseRead& r) {
        reads.push_back(r.snapshot.exists() ? r.snapshot.text() : "none");
    });
    db.readOnce("users/1", [&](const DatabaseRead& r) { reads.push_back(r.snapshot.text()); });
    MainThreadQueue::drain();
    // A node with children has its JSON as text, here the tree built up by the writes above.
    EXPECT_EQ(reads, std::vector<std::string>{R"({"ChallengeData":{"SenderID":"5"}})"});
    db.releaseHeldReads();
    MainThreadQueue::drain();
    // The held read is answered after its release, and with no value, since nothing was written
    // under users/2.
    EXPECT_EQ(reads.back(), "none");
}

}  // namespace
}  // namespace hs
