// No password, token, token hash or signing secret reaches the log, whatever the outcome of
// the request that carried it.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "accounts_fixture.hpp"
#include "server/auth/id_tokens.hpp"
#include "server/core/log.hpp"
#include "server/database/db_client.hpp"

namespace hs::server {
namespace {

// Sends everything written to stderr into a file until destroyed.
class CapturedStderr {
public:
    // Flushing first sends text already buffered to the old stderr. The old descriptor is kept in
    // saved_, and closing the FILE afterwards is harmless because descriptor 2 still holds the
    // file open.
    explicit CapturedStderr(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        std::FILE* file = std::fopen(path_.c_str(), "w");
        ::dup2(::fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    // Ends the capture and returns all that was written. The flush must come before the descriptor
    // is put back, or buffered text would miss the file. Call it once, since saved_ is closed
    // here.
    std::string stop() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
    int saved_ = -1;
};

using LogSecrets = AccountsFixture;

TEST_F(LogSecrets, NoSecretAppearsInAnyLogLine) {
    settings.http.accessLog = true;
    ASSERT_TRUE(setLogLevel("debug"));
    CapturedStderr capture(dataDir + "/captured.log");
    start();
    const std::string password = "Pa55-word-of-ann", wrong = "Wrong-guess-77";
    std::string id = signUp("ann", password);
    signUp("bob", "Pa55-word-of-bob");
    befriend(id, web->stores().accounts().byName("bob")->id);
    login("ann", wrong);
    login("nobody", wrong);
    std::string access = accessToken("ann", password);
    get("/me", access);
    get("/me/friends?limit=1", access);
    get("/me?access_token=" + access, "");
    json user = signIn(access);
    std::string refresh = user["refresh_token"], idToken = user["id_token"];
    json renewed =
        parsed(post("/auth/refresh", json{{"refresh_token", refresh}}.dump(), "application/json"));
    post("/auth/refresh", json{{"refresh_token", refresh}}.dump(), "application/json");
    // The database, over REST and its WebSocket, with good and forged ID tokens.
    const std::string status = "/db/users/" + id + "/OnlineStatus.json";
    probe->request("PUT", status, "\"Online\"", "application/json", bearer(idToken));
    get(status, idToken);
    get(status, idToken + "x");
    {
        test::DbClient socket(web->port(), idToken);
        socket.set("users/" + id + "/OnlineStatus", "Playing");
        socket.send({{"op", "auth"}, {"token", idToken + "x"}});
        socket.next();
        test::DbClient refused(web->port(), idToken + "x");
    }
    post("/auth/signin", json{{"access_token", access + "x"}}.dump(), "application/json");
    probe->request("DELETE", "/me/permissions", "", "", bearer(access));
    get("/me", access);
    stop();
    std::string log = capture.stop();
    ASSERT_TRUE(setLogLevel("info"));

    std::ifstream secretFile(IdTokens::secretFile(dataDir));
    std::string secret;
    std::getline(secretFile, secret);
    ASSERT_NE(log.find("POST /oauth/token 400"), std::string::npos) << log;
    ASSERT_NE(log.find("sign-in refused"), std::string::npos) << log;
    const std::string secrets[] = {password,
                                   wrong,
                                   "Pa55-word-of-bob",
                                   access,
                                   tokenHash(access),
                                   refresh,
                                   tokenHash(refresh),
                                   idToken,
                                   idToken.substr(idToken.rfind('.') + 1),
                                   renewed.value("id_token", "?"),
                                   renewed.value("refresh_token", "?"),
                                   secret,
                                   "$argon2id$"};
    for (const std::string& s : secrets) EXPECT_EQ(log.find(s), std::string::npos) << s;
}

}  // namespace
}  // namespace hs::server
