#pragma once
// Signed-in players of a real back end: accounts and friendships made with the server's
// operator commands, and headless game clients that sign in through the game's own dialog
// (answered by --user). Subclasses say where the back end is: one server process, or a
// cluster of them sharing Redis. The assertions read each client's widgets and log, and the
// back end's database over its REST form.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "online_e2e/processes.hpp"
#include "support/http_probe.hpp"
#include "support/server_admin.hpp"

namespace hs::test {

// The login button once the menu's start-up cover and ad let it be pressed; the bot's account
// answers the dialog. Ends once the menu shows the signed-in player.
inline const std::string kSignIn = R"({"press": "LoginFacebook"}
{"until": "LogoutButtonText", "text": "Log out"}
)";
// The friends grid, built from the friends the sign-in brought.
inline const std::string kOpenFriends = R"({"press": "ChallengeFriendsButton"}
)";
// Short online clocks: the hider wins once the seeker (no bot) has waited out its 6 s.
inline const std::string kShortMatch =
    "[testing]\nonline_hide_seconds = 3.0\nonline_seek_seconds = 6.0\n";
// The challenger hosts: with this lobby the match starts as soon as the friend arrives.
inline const std::map<std::string, std::string> kQuickLobby = {{"LobbyName", "MultiplayerLobby"}};

inline std::string until(const std::string& widget, const std::string& text) {
    return nlohmann::json{{"until", widget}, {"text", text}}.dump() + "\n";
}

// Once a match's scene is loaded: until the match is decided, and a moment for its result.
inline const std::string kPlayTheMatch = R"({"scene": "Scene01"}
{"decided": true}
{"wait": 1}
)";

// The challenger's wait in the room until the friend arrives, then the match.
inline std::string awaitTheFriendAndPlay() {
    return until("ConnectionInfoText",
                 "Challenge Sent , waiting for the player to accept the challenge ...") +
           kPlayTheMatch;
}

// The friend accepts `challenger`'s challenge and plays the match. The room's name arrives
// just after the bar: a player reads the bar before tapping.
inline std::string acceptAndPlay(const std::string& challenger) {
    return until("ChallengeInfoText", challenger + " has challenged you") + R"({"wait": 0.5}
{"press": "AcceptChallenge"}
)" +
           until("ConnectionInfoText",
                 "Starting the game , Please be patient while the game is starting ...") +
           kPlayTheMatch;
}

// The last line of the dump that --dump-ui prints at exit.
inline nlohmann::json widget(const Process& p, const std::string& name) {
    nlohmann::json ui = p.lastJson("LoginButton");
    return ui.contains(name) ? ui[name] : nlohmann::json();
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A match on kShortMatch's clocks, played online to its end: the hider (a bot) wins once the
// seeker (no bot) has waited out the clock.
inline void expectHiderWon(const Process& seeker, const Process& hider) {
    const nlohmann::json lost = seeker.lastJson("outcome"), won = hider.lastJson("outcome");
    ASSERT_TRUE(lost.is_object()) << seeker.out() << seeker.err();
    ASSERT_TRUE(won.is_object()) << hider.out() << hider.err();
    EXPECT_EQ(lost["online"], true);
    EXPECT_EQ(lost["role"], "seek");
    EXPECT_EQ(lost["outcome"], "loss");
    EXPECT_EQ(won["online"], true);
    EXPECT_EQ(won["role"], "hide");
    EXPECT_EQ(won["outcome"], "win");
}

struct Account {
    std::string name, displayName, passwordFile, userId;
    std::string idToken;  // of one sign-in by the test itself, for the database's REST form
};

// Where a game client finds the back end: the relay's HOST:PORT and the web services'
// "http://HOST:PORT".
struct Backend {
    std::string relay, http;
};

class SocialPlayers : public ::testing::Test {
protected:
    std::filesystem::path dir =
        freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::map<std::string, Account> accounts;
    std::vector<std::unique_ptr<Process>> players;

    // What the test itself talks to, and what a client uses unless its run says otherwise.
    virtual Backend backend() const = 0;
    // Server flags the operator commands need to reach the same data (its storage).
    virtual std::string adminFlags() const { return ""; }

    std::uint16_t httpPort() const {
        const std::string http = backend().http;
        return static_cast<std::uint16_t>(std::stoi(http.substr(http.rfind(':') + 1)));
    }

    // A new account of a player who has played before: a record in the database whose last
    // status is "Offline"; one who has never `played` has no record yet.
    Account& addUser(const std::string& name, const std::string& displayName, bool played = true) {
        using json = nlohmann::json;
        Account a{name, displayName, (dir / (name + ".password")).string(), "", ""};
        std::ofstream(a.passwordFile) << "pw-" << name << "-Zq81\n";
        chmod(a.passwordFile.c_str(), 0600);
        AdminResult made = runAdmin((dir / "server").string(),
                                    "add-user " + name + " --password-file '" + a.passwordFile +
                                        "' --display-name " + displayName,
                                    adminFlags());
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
        if (!played) return accounts[name];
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
        AdminResult made =
            runAdmin((dir / "server").string(), "friends " + a + " " + b, adminFlags());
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
        nlohmann::json value = nlohmann::json::parse(reply.body, nullptr, false);
        return value.is_string() ? value.get<std::string>() : "";
    }
    // Polls a value until it reads `wanted` (then true) or `seconds` of wall time have passed.
    bool awaitValue(const std::string& as, const std::string& path, const std::string& wanted,
                    double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (dbValue(as, path) != wanted) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    // Waits until the client's script has passed `until(widget, text)` (it logs that).
    static bool awaitSeen(const Process& p, const std::string& widget, const std::string& text,
                          double seconds = 60) {
        const std::string line = "script: " + widget + " reads \"" + text + "\"";
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!contains(p.err(), line) && !contains(p.out(), line)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    std::string statusOf(const std::string& account) {
        return dbValue(account, "users/" + accounts.at(account).userId + "/OnlineStatus");
    }
    void putValue(const std::string& as, const std::string& path, const std::string& value) {
        const std::string body = nlohmann::json(value).dump();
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
        Run& savedNumbers(std::map<std::string, int> keys) {
            return numbers = std::move(keys), *this;
        }
        Run& noDialogAnswer() { return answerDialog = false, *this; }
        Run& files(std::string prefix) { return name = std::move(prefix), *this; }
        Run& through(Backend other) { return at = std::move(other), *this; }
        Run& inside(std::string ns) { return netns = std::move(ns), *this; }

        std::string script;
        bool bot = false;
        std::string config;                        // more settings
        std::map<std::string, std::string> texts;  // saved before the start
        std::map<std::string, int> numbers;
        bool answerDialog = true;   // --user answers the sign-in dialog
        std::string name;           // of the run's files; the account's name by default
        std::optional<Backend> at;  // the fixture's backend() by default
        std::string netns;          // a network namespace to run in; "" for this one
    };
    // A headless client of this back end on the account's own data directory.
    Process& player(const std::string& account, const Run& run) {
        const std::string name = run.name.empty() ? account : run.name;
        const Backend to = run.at.value_or(backend());
        const auto data = playerData(dir / account, run.numbers, run.texts);
        const auto script = dir / (name + ".jsonl"), config = dir / (name + ".toml");
        std::ofstream(script) << run.script;
        std::ofstream(config) << webServicesConfig(to.http) << run.config;
        std::vector<std::string> args{"--headless",    "--server",  to.relay,        "--data-dir",
                                      data.string(),   "--script",  script.string(), "--config",
                                      config.string(), "--seconds", "150",           "--dump-saved",
                                      "--dump-ui"};
        if (run.answerDialog)
            args.insert(args.end(),
                        {"--user", account, "--password-file", accounts.at(account).passwordFile});
        if (run.bot) args.push_back("--bot");
        auto [binary, argv] = inNamespace(run.netns, HS_GAME_BINARY, std::move(args));
        players.push_back(std::make_unique<Process>(binary, argv, dir, name));
        return *players.back();
    }
    void finish(Process& p) {
        ASSERT_TRUE(p.wait(std::chrono::seconds(180))) << "still running";
        EXPECT_EQ(p.exitCode(), 0) << p.err();
    }
};

}  // namespace hs::test
