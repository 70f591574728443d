// A signed-in game whose session ends under it: the server gone for longer than the ID
// token lives, and the operator signing the player out everywhere.
#include "online_e2e/social_world.hpp"

namespace hs::test {
namespace {

using namespace std::chrono_literals;

// Renewed after 3 s; a renewal that fails stops the session at once (the retry would come
// after the token has expired).
const std::string kShortIdTokens = "[auth]\nid_token_seconds = 4\n";

const std::string kSignedInBySavedSession =
    "{\"wait\": 4.5}\n" + until("LogoutButtonText", "Log out");

// How often the client's script has passed `until(widget, text)`.
std::size_t timesSeen(const Process& p, const std::string& widget, const std::string& text) {
    const std::string line = "script: " + widget + " reads \"" + text + "\"", log = p.err();
    std::size_t count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
}

bool awaitTimesSeen(const Process& p, const std::string& widget, const std::string& text,
                    std::size_t times, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (timesSeen(p, widget, text) < times) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The test's own ID tokens live 4 s as well: each read signs in afresh.
class ShortSessions : public SocialWorld {
protected:
    void SetUp() override { startServer(kShortIdTokens); }
    bool awaitStatus(const std::string& name, const std::string& wanted) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            if (freshStatus(name) == wanted) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    std::string freshStatus(const std::string& name) {
        std::string password;
        std::ifstream(accounts.at(name).passwordFile) >> password;
        auto login = post("/oauth/token", "application/x-www-form-urlencoded",
                          "grant_type=password&username=" + name + "&password=" + password);
        const std::string token =
            nlohmann::json::parse(login.body, nullptr, false).value("access_token", "");
        auto signin = post("/auth/signin", "application/json",
                           nlohmann::json{{"access_token", token}}.dump());
        accounts.at(name).idToken =
            nlohmann::json::parse(signin.body, nullptr, false).value("id_token", "");
        return statusOf(name);
    }
};

// The outage outlives the ID token: the menu offers Log in rather than Log out over a dead
// session, and once the server is back the kept session signs the player in again.
TEST_F(ShortSessions, AnOutageLongerThanTheIdTokenSignsThePlayerBackInOnceTheServerReturns) {
    addUser("ann", "Ann");
    const std::string port = server->http.substr(server->http.rfind(':') + 1);
    Process& ann = player("ann", Run(kSignIn + until("LoginButtonText", "Log in") +
                                     until("LogoutButtonText", "Log out") + "{\"wait\": 120}\n"));
    ASSERT_TRUE(awaitSeen(ann, "LogoutButtonText", "Log out")) << ann.err();
    server.reset();
    EXPECT_TRUE(awaitSeen(ann, "LoginButtonText", "Log in", 30)) << ann.err();
    startServer(kShortIdTokens, port);
    EXPECT_TRUE(awaitTimesSeen(ann, "LogoutButtonText", "Log out", 2)) << ann.err();
    EXPECT_TRUE(contains(ann.err(), "logged in with the saved session")) << ann.err();
    EXPECT_TRUE(awaitStatus("ann", "Online"));
    ann.signal(SIGTERM);
    finish(ann);
}

// `admin revoke-sessions` ends the game's session and its kept one: Log in shows, the server
// marks the player "Offline", and the next sign-in asks for the password.
TEST_F(ShortSessions, RevokingTheSessionsSignsTheRunningGameOutAndForgetsItsKeptSession) {
    addUser("ann", "Ann");
    finish(player("ann", Run(kSignIn + "{\"wait\": 0.5}\n").files("ann-first")));
    Process& ann = player("ann", Run(kSignedInBySavedSession + until("LoginButtonText", "Log in") +
                                     "{\"wait\": 120}\n")
                                     .noDialogAnswer()
                                     .files("ann-second"));
    ASSERT_TRUE(awaitSeen(ann, "LogoutButtonText", "Log out")) << ann.err();
    ASSERT_TRUE(awaitStatus("ann", "Online"));
    AdminResult revoked = runAdmin((dir / "server").string(), "revoke-sessions ann", adminFlags());
    EXPECT_EQ(revoked.code, 0) << revoked.err;
    EXPECT_TRUE(awaitSeen(ann, "LoginButtonText", "Log in", 30)) << ann.err();
    EXPECT_TRUE(awaitStatus("ann", "Offline"));
    const auto asked = std::chrono::steady_clock::now() + 20s;
    while (!contains(ann.err(), "the saved session has ended") &&
           std::chrono::steady_clock::now() < asked)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(contains(ann.err(), "the saved session has ended")) << ann.err();
    ann.signal(SIGTERM);
    finish(ann);
}

}  // namespace
}  // namespace hs::test
