// Accounts, friends' live status and challenges with real processes: a server on free ports
// with its own data directory, accounts and friendships made with its operator commands, and
// headless game clients that sign in through the game's own dialog (answered by --user). The
// assertions read each client's widgets and log, and the server's database over its REST form.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "online_e2e/processes.hpp"
#include "support/http_probe.hpp"
#include "support/server_admin.hpp"

namespace hs::test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Menu start-up (the loading cover waits for the start-up ad), then the login button; the
// bot's account answers the dialog. Ends once the menu shows the signed-in player.
const std::string kSignIn = R"({"wait": 4.5}
{"press": "LoginFacebook"}
{"until": "LogoutButtonText", "text": "Log out"}
)";
// The friends grid, built from the friends the sign-in brought.
const std::string kOpenFriends = R"({"wait": 1}
{"press": "ChallengeFriendsButton"}
)";

std::string until(const std::string& widget, const std::string& text) {
    return json{{"until", widget}, {"text", text}}.dump() + "\n";
}

// The last line of the dump that --dump-ui prints at exit.
json widget(const Process& p, const std::string& name) {
    json ui = p.lastJson("LoginButton");
    return ui.contains(name) ? ui[name] : json();
}

struct Account {
    std::string name, displayName, passwordFile, userId;
    std::string idToken;  // of one sign-in by the test itself, for the database's REST form
};

class SocialWorld : public ::testing::Test {
protected:
    std::filesystem::path dir =
        freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<Server> server;
    std::map<std::string, Account> accounts;
    std::vector<std::unique_ptr<Process>> players;

    void SetUp() override { startServer(); }

    void startServer() {
        if (server) {
            // The new server's ready line must not be read from the old one's output.
            server.reset();
            for (const char* log : {"server.out", "server.err"})
                std::filesystem::rename(dir / log, dir / (std::string("before-restart-") + log));
        }
        server = std::make_unique<Server>(dir);
        ASSERT_FALSE(server->http.empty()) << server->process().err();
    }
    std::uint16_t httpPort() const {
        return static_cast<std::uint16_t>(
            std::stoi(server->http.substr(server->http.rfind(':') + 1)));
    }

    // A new account of a player who has played before: a record in the database whose last
    // status is "Offline" (a friend without one would end the other's friends sweep).
    Account& addUser(const std::string& name, const std::string& displayName) {
        Account a{name, displayName, (dir / (name + ".password")).string(), "", ""};
        std::ofstream(a.passwordFile) << "pw-" << name << "-Zq81\n";
        chmod(a.passwordFile.c_str(), 0600);
        AdminResult made = runAdmin((dir / "server").string(),
                                    "add-user " + name + " --password-file '" + a.passwordFile +
                                        "' --display-name " + displayName);
        EXPECT_EQ(made.code, 0) << made.err;
        std::string password;
        std::ifstream(a.passwordFile) >> password;
        auto login = post("/oauth/token", "application/x-www-form-urlencoded",
                          "grant_type=password&username=" + name + "&password=" + password);
        EXPECT_EQ(login.status, 200u) << login.body;
        json token = json::parse(login.body, nullptr, false);
        a.userId = token.value("user_id", "");
        auto signin = post("/auth/signin", "application/json",
                           json{{"access_token", token.value("access_token", "")}}.dump());
        json user = json::parse(signin.body, nullptr, false);
        a.idToken = user.value("id_token", "");
        EXPECT_FALSE(a.userId.empty() || a.idToken.empty()) << login.body << signin.body;
        accounts[name] = a;
        const std::string record = "users/" + a.userId + "/";
        for (auto [key, value] :
             {std::pair<std::string, std::string>{"FirebaseID", user.value("uid", "")},
              {"FacebookID", a.userId},
              {"PlayerName", displayName},
              {"OnlineStatus", "Offline"}})
            putValue(name, record + key, value);
        return accounts[name];
    }
    void befriend(const std::string& a, const std::string& b) {
        AdminResult made = runAdmin((dir / "server").string(), "friends " + a + " " + b);
        EXPECT_EQ(made.code, 0) << made.err;
    }

    ProbeReply post(const std::string& target, const std::string& type, const std::string& body) {
        return HttpProbe(httpPort())
            .send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
                  "\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    }
    // A value of the server's database as a signed-in tool reads it: its text, or "" when it
    // has none.
    std::string dbValue(const std::string& as, const std::string& path) {
        auto reply = HttpProbe(httpPort())
                         .get("/db/" + path + ".json",
                              {{"Authorization", "Bearer " + accounts.at(as).idToken}});
        EXPECT_EQ(reply.status, 200u) << path << ": " << reply.body;
        json value = json::parse(reply.body, nullptr, false);
        return value.is_string() ? value.get<std::string>() : "";
    }
    void putValue(const std::string& as, const std::string& path, const std::string& value) {
        const std::string body = json(value).dump();
        auto reply =
            HttpProbe(httpPort())
                .send("PUT /db/" + path +
                      ".json HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Authorization: Bearer " +
                      accounts.at(as).idToken +
                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        EXPECT_EQ(reply.status, 200u) << path << ": " << reply.body;
    }

    // One run of a client: its script and what differs from the plain signed-in player.
    struct Run {
        Run(std::string steps) : script(std::move(steps)) {}
        Run& botPlays() { return bot = true, *this; }
        Run& settings(std::string more) { return config = std::move(more), *this; }
        Run& saved(std::map<std::string, std::string> keys) {
            return texts = std::move(keys), *this;
        }
        Run& noDialogAnswer() { return answerDialog = false, *this; }
        Run& files(std::string prefix) { return name = std::move(prefix), *this; }

        std::string script;
        bool bot = false;
        std::string config;                        // more settings
        std::map<std::string, std::string> texts;  // saved before the start
        bool answerDialog = true;                  // --user answers the sign-in dialog
        std::string name;  // of the run's files; the account's name by default
    };
    // A headless client of this server on the account's own data directory.
    Process& player(const std::string& account, const Run& run) {
        const std::string name = run.name.empty() ? account : run.name;
        const auto data = playerData(dir / account, {}, run.texts);
        const auto script = dir / (name + ".jsonl"), config = dir / (name + ".toml");
        std::ofstream(script) << run.script;
        std::ofstream(config) << webServicesConfig(server->http) << run.config;
        std::vector<std::string> args{"--headless",    "--server",  server->address, "--data-dir",
                                      data.string(),   "--script",  script.string(), "--config",
                                      config.string(), "--seconds", "150",           "--dump-saved",
                                      "--dump-ui"};
        if (run.answerDialog)
            args.insert(args.end(),
                        {"--user", account, "--password-file", accounts.at(account).passwordFile});
        if (run.bot) args.push_back("--bot");
        players.push_back(std::make_unique<Process>(HS_GAME_BINARY, args, dir, name));
        return *players.back();
    }
    void finish(Process& p) {
        ASSERT_TRUE(p.wait(180s)) << "still running";
        EXPECT_EQ(p.exitCode(), 0) << p.err();
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SocialWorld, FriendsSeeEachOtherOnlineThenPlayingThenOfflineLive) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    // Ann waits to see Bob, gives him time to see her, then plays an offline match (the match
    // start writes "Playing"), loses focus ("Offline") and gets it back: out of a room that is
    // "Online" again.
    Process& ann = player("ann", {kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") +
                                  R"({"wait": 3}
{"press": "ChallengeHidePanel"}
{"wait": 0.5}
{"press": "PlayGameButton"}
{"wait": 0.5}
{"press": "SelectButton"}
{"wait": 0.5}
{"press": "PlayOffline"}
{"scene": "Scene01"}
{"wait": 3}
{"focus": false}
{"wait": 3}
{"focus": true}
{"wait": 3}
)"});
    Process& bob =
        player("bob", {kSignIn + kOpenFriends + until("Ann/FriendStatus", "Online") +
                       until("Ann/FriendStatus", "Playing") + until("Ann/FriendStatus", "Offline") +
                       until("Ann/FriendStatus", "Online")});
    finish(bob);
    finish(ann);
    // Bob's row for Ann: her name and picture, and, "Online" again, she can be challenged.
    EXPECT_EQ(widget(bob, "FriendName")["text"], "Ann");
    EXPECT_EQ(widget(bob, "FriendPicture")["sprite"], "social/friend/" + accounts["ann"].userId);
    EXPECT_EQ(widget(bob, "ChallengeTap")["interactable"], true);
    // The signed-in menu: the player's own picture on the main menu and the statistics screen.
    for (const char* picture : {"MenuPicture", "ProfilePicture"})
        EXPECT_EQ(widget(bob, picture)["sprite"], "social/me") << picture;
    const json saved = bob.lastJson("Demo");
    EXPECT_EQ(saved["PlayerName"]["value"], "Bob");
    EXPECT_EQ(saved["LoginFB"]["value"], 1);
    EXPECT_EQ(saved["FacebookLogin"]["value"], 1);
    EXPECT_EQ(dbValue("bob", "users/" + accounts["ann"].userId + "/OnlineStatus"), "Online");
    EXPECT_EQ(dbValue("bob", "users/" + accounts["ann"].userId + "/PlayerName"), "Ann");
}

// Short online clocks: the hider wins once the seeker (no bot) has waited out its 6 s.
const std::string kShortMatch = "[testing]\nonline_hide_seconds = 3.0\nonline_seek_seconds = 6.0\n";
// The challenger hosts: with this lobby the match starts as soon as the friend arrives.
const std::map<std::string, std::string> kQuickLobby = {{"LobbyName", "MultiplayerLobby"}};

TEST_F(SocialWorld, AnAcceptedChallengeMeetsInTheRoomOfBothIdsAndPlaysTheMatchToItsEnd) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    Process& ann = player(
        "ann", Run(kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") +
                   R"({"wait": 1}
{"press": "Bob/ChallengeButtonClick"}
)" +
                   until("ConnectionInfoText",
                         "Challenge Sent , waiting for the player to accept the challenge ...") +
                   R"({"scene": "Scene01"}
{"decided": true}
{"wait": 1}
)")
                   .settings(kShortMatch)
                   .saved(kQuickLobby));
    // The room's name arrives just after the bar: a player reads the bar before tapping.
    Process& bob = player(
        "bob", Run(kSignIn + until("ChallengeInfoText", "Ann has challenged you") +
                   R"({"wait": 0.5}
{"press": "AcceptChallenge"}
)" +
                   until("ConnectionInfoText",
                         "Starting the game , Please be patient while the game is starting ...") +
                   R"({"scene": "Scene01"}
{"decided": true}
{"wait": 1}
)")
                   .botPlays()
                   .settings(kShortMatch)
                   .saved(kQuickLobby));
    finish(ann);
    finish(bob);
    const std::string room = accounts["ann"].userId + accounts["bob"].userId;
    EXPECT_TRUE(contains(server->process().err(), "created room \"" + room + "\""))
        << server->process().err();
    EXPECT_TRUE(contains(bob.err(), "Joined Room")) << bob.err();
    const json seeker = ann.lastJson("outcome"), hider = bob.lastJson("outcome");
    ASSERT_TRUE(seeker.is_object()) << ann.out() << ann.err();
    ASSERT_TRUE(hider.is_object()) << bob.out() << bob.err();
    EXPECT_EQ(seeker["online"], true);
    EXPECT_EQ(seeker["role"], "seek");
    EXPECT_EQ(seeker["outcome"], "loss");
    EXPECT_EQ(hider["online"], true);
    EXPECT_EQ(hider["role"], "hide");
    EXPECT_EQ(hider["outcome"], "win");
    // Accepting leaves the slot announced, so the next challenger hears that Bob is busy.
    EXPECT_EQ(dbValue("ann", "users/" + accounts["bob"].userId + "/ChallengeData/ChallengeStatus"),
              "NewChallenge");
    EXPECT_EQ(dbValue("ann", "users/" + accounts["bob"].userId + "/ChallengeData/ServerConfig"),
              room);
}

TEST_F(SocialWorld, ABusyFriendIsRefusedToAThirdPlayerAndDecliningFreesTheSlot) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    addUser("cyd", "Cy");
    befriend("ann", "bob");
    befriend("cyd", "bob");
    befriend("cyd", "ann");
    const std::string slot = "users/" + accounts["bob"].userId + "/ChallengeData/";
    Process& ann = player("ann", {kSignIn + kOpenFriends + until("Bob/FriendStatus", "Online") +
                                  R"({"wait": 1}
{"press": "Bob/ChallengeButtonClick"}
{"wait": 8}
)"});
    // Cy challenges once Ann is in her challenge room, so Bob's slot is already announced.
    Process& cy = player("cyd", {kSignIn + kOpenFriends + until("Ann/FriendStatus", "Playing") +
                                 until("Bob/FriendStatus", "Online") + R"({"wait": 1}
{"press": "Bob/ChallengeButtonClick"}
)" + until("ToastText", "User is awaiting another challenge, Please try again after some time.")});
    // Bob declines once Cy has been refused (Cy is then in a room of its own).
    Process& bob = player(
        "bob", {kSignIn + kOpenFriends + until("ChallengeInfoText", "Ann has challenged you") +
                until("Cy/FriendStatus", "Playing") + R"({"wait": 0.5}
{"press": "DeclineChallenge"}
{"wait": 2}
)"});
    // While Bob thinks it over, his slot holds Ann's challenge, untouched by Cy's.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (dbValue("ann", slot + "ChallengeStatus") != "NewChallenge" &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(200ms);
    EXPECT_EQ(dbValue("ann", slot + "SenderID"), accounts["ann"].userId);
    finish(cy);
    EXPECT_EQ(dbValue("ann", slot + "SenderID"), accounts["ann"].userId);
    EXPECT_EQ(dbValue("ann", slot + "ServerConfig"),
              accounts["ann"].userId + accounts["bob"].userId);
    finish(bob);
    finish(ann);
    EXPECT_EQ(dbValue("ann", slot + "ChallengeStatus"), "Free");
    EXPECT_EQ(dbValue("ann", slot + "SenderID"), "myid");
    EXPECT_EQ(dbValue("ann", slot + "ServerConfig"), "serverconfig");
    EXPECT_TRUE(contains(server->process().err(), "created room \"" + accounts["cyd"].userId +
                                                      accounts["bob"].userId + "\""));
}

TEST_F(SocialWorld, TheSignInSurvivesARestartOfTheGameAndOfTheServer) {
    addUser("ann", "Ann");
    addUser("bob", "Bob");
    befriend("ann", "bob");
    Process& first = player("ann", Run(kSignIn + "{\"wait\": 1}\n").files("ann-first"));
    Process& bob = player("bob", {kSignIn + "{\"wait\": 1}\n"});
    finish(first);
    finish(bob);
    const std::string record = "users/" + accounts["ann"].userId + "/";
    const std::string firebaseId = dbValue("ann", record + "FirebaseID");
    const std::string bobStatus =
        dbValue("ann", "users/" + accounts["bob"].userId + "/OnlineStatus");
    EXPECT_FALSE(firebaseId.empty());
    EXPECT_FALSE(bobStatus.empty());

    server->process().signal(SIGTERM);
    ASSERT_TRUE(server->process().wait(20s));
    startServer();
    // No answer to the dialog this time: only the kept session can sign Ann in.
    Process& again = player("ann", Run(R"({"wait": 4.5}
)" + until("LogoutButtonText", "Log out") +
                                       kOpenFriends + until("Bob/FriendStatus", bobStatus))
                                       .noDialogAnswer()
                                       .files("ann-again"));
    finish(again);
    EXPECT_TRUE(contains(again.err(), "logged in with the saved session")) << again.err();
    EXPECT_EQ(widget(again, "LoginButton")["visible"], false);
    EXPECT_EQ(again.lastJson("Demo")["PlayerName"]["value"], "Ann");
    EXPECT_EQ(dbValue("ann", record + "FirebaseID"), firebaseId);
    EXPECT_EQ(dbValue("ann", record + "OnlineStatus"), "Online");
}

}  // namespace
}  // namespace hs::test
