// The web services inside the hideandseek-server binary: the example configuration, the
// listening line, the admin commands on a live data directory, and a clean SIGTERM.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "support/http_probe.hpp"
#include "support/scratch_dir.hpp"
#include "support/server_admin.hpp"

namespace hs::server {
namespace {

// An admin command's standard output and exit code.
std::pair<int, std::string> admin(const std::string& dataDir, const std::string& args) {
    auto result = test::runAdmin(dataDir, args);
    return {result.code, result.out};
}

// Runs the real binary on one data directory per test. A test may call start() again once the
// earlier process is gone, which is how it sees what the directory kept. Both ports are given as
// 0, so the address has to be learned from the listening line.
class ServerBinary : public ::testing::Test {
protected:
    std::string dataDir = test::scratchDir("web-binary");
    // -1 means that no server is running. TearDown tests for a positive value first, because
    // kill(-1) would signal every process the user may reach.
    pid_t pid = -1;
    std::uint16_t httpPort = 0;

    void start() {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            std::string config = std::string(HS_ASSETS_DIR) + "/config/server.example.toml";
            execl(HS_SERVER_BINARY, HS_SERVER_BINARY, "--config", config.c_str(), "--relay-port",
                  "0", "--http-port", "0", "--data-dir", dataDir.c_str(), "--log-level", "error",
                  nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // The text searched for is 16 characters long with its leading space, so `at + 16` is the
        // first digit of the port; stoi stops at the first character that is no digit.
        auto at = line.find(" http=127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << line;
        httpPort = static_cast<std::uint16_t>(std::stoi(line.substr(at + 16)));
        EXPECT_NE(httpPort, 8080);
    }
    // Waits for the process to end, so a following start() does not share the data directory with
    // the old one. Gives the exit code, or -1 if a signal ended the process.
    int stop() {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Covers a test that a failed ASSERT left early, with its server still running.
    void TearDown() override {
        if (pid > 0) stop();
    }
};

TEST_F(ServerBinary, ServesTheExampleConfigurationAndTakesAdminCommandsWhileRunning) {
    auto [code, codes] = admin(dataDir, "leaderboard-codes");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(codes, "write dev-write-Hk4q9TzW2mXb\nread dev-read-Pn7c3RvY8sLd\n");
    start();
    test::HttpProbe probe(httpPort);
    EXPECT_EQ(probe.get("/healthz").status, 200u);
    EXPECT_EQ(probe.get("/lb/dev-write-Hk4q9TzW2mXb/add/Max%201234/42").status, 200u);
    EXPECT_NE(probe.get("/lb/dev-read-Pn7c3RvY8sLd/xml/10").body.find("<name>Max 1234</name>"),
              std::string::npos);
    EXPECT_EQ(probe.get("/get_version.php?package=com.hideandseek.game").body, "1.0.0");
    EXPECT_EQ(admin(dataDir, "set-version com.hideandseek.game 1.0.1").first, 0);
    EXPECT_EQ(probe.get("/get_version.php?package=com.hideandseek.game").body, "1.0.1");
    // The data directory may also follow the command, as operators tend to type it.
    std::string late = std::string(HS_SERVER_BINARY) +
                       " admin set-version com.hideandseek.game 1.0.2 --data-dir " + dataDir +
                       " >/dev/null 2>&1";
    EXPECT_EQ(std::system(late.c_str()), 0);
    EXPECT_EQ(probe.get("/get_version.php?package=com.hideandseek.game").body, "1.0.2");
    EXPECT_EQ(admin(dataDir, "set-version com.hideandseek.game 1.x").first, 2);
    EXPECT_EQ(admin(dataDir, "set-version 'com.a;b' 1.0").first, 2);
    probe.get("/api/app_get", {{"publisherID", "3f9a1c7e5b2d4f608a1e9c3b7d5f2a"},
                               {"deviceId", "device-77"},
                               {"placementID", "2"}});
    auto stats = admin(dataDir, "promo-stats");
    EXPECT_EQ(stats.first, 0);
    EXPECT_NE(stats.second.find("jungle-dash"), std::string::npos) << stats.second;
    EXPECT_NE(stats.second.find("device-77"), std::string::npos) << stats.second;
    std::string metrics = probe.get("/metrics").body;
    for (const char* series :
         {"\nhideandseek_http_requests_total{route=\"/healthz\"", "\nhideandseek_relay_rooms 0",
          "\nhideandseek_relay_peers 0", "\nhideandseek_relay_messages_dropped_total 0",
          "hideandseek_build_info{version=\"" HS_PROJECT_VERSION "\"} 1",
          "process_start_time_seconds ", "process_cpu_seconds_total ",
          "process_resident_memory_bytes ", "process_open_fds "})
        EXPECT_NE(metrics.find(series), std::string::npos) << series;
    // Every family is the server's own, prefixed, or one of the standard process series.
    for (std::size_t at = metrics.find("# TYPE "); at != std::string::npos;
         at = metrics.find("# TYPE ", at + 1)) {
        const std::string name = metrics.substr(at + 7, metrics.find(' ', at + 7) - at - 7);
        EXPECT_TRUE(name.rfind("hideandseek_", 0) == 0 || name.rfind("process_", 0) == 0) << name;
    }
    EXPECT_EQ(stop(), 0);

    // A fresh pair replaces the development one at the next start.
    auto fresh = admin(dataDir, "leaderboard-codes --new");
    EXPECT_EQ(fresh.first, 0);
    ASSERT_EQ(fresh.second.rfind("write ", 0), 0u);
    std::string write = fresh.second.substr(6, fresh.second.find('\n') - 6);
    EXPECT_EQ(write.size(), 24u);
    EXPECT_EQ(admin(dataDir, "leaderboard-codes").second, fresh.second);
    start();
    test::HttpProbe again(httpPort);
    EXPECT_EQ(again.get("/lb/dev-write-Hk4q9TzW2mXb/add/x/1").status, 404u);
    EXPECT_EQ(again.get("/lb/" + write + "/add/x/1").status, 200u);
}

// The game reads "2.0" as 20, below 1.0.0's 100: publishing it would prompt nobody.
TEST_F(ServerBinary, SetVersionShowsTheGamesNumberAndWarnsWhenItIsNotNewer) {
    struct Case {
        const char* version;
        const char* compares;
        const char* warning;  // "" when none
    } cases[] = {
        {"2.0", "as 20",
         "2.0 (20) is not newer than 1.0.0 (100) in the game's reading: players "
         "of 1.0.0 will not be offered the update; 1.0.1 (101) would be"},
        {"1.0.1", "as 101", ""},
        {"1.0.1", "as 101", "1.0.1 (101) is not newer than 1.0.1 (101)"},
        {"1.10", "as 20", "1.10 (20) is not newer than 1.0.1 (101)"},
        {"1.0.2", "as 102", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto run =
            test::runAdmin(dataDir, std::string("set-version com.hideandseek.game ") + c.version);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("the game compares ") + c.version + " " + c.compares),
                  std::string::npos)
            << run.out;
        if (*c.warning)
            EXPECT_NE(run.err.find(std::string("warning: ") + c.warning), std::string::npos)
                << run.err;
        else
            EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
    auto help = test::runAdmin(dataDir, "set-version --help");
    EXPECT_NE(help.out.find("such as 1.0.1 (the game reads it as 101"), std::string::npos)
        << help.out;
}

TEST_F(ServerBinary, DatabaseValuesAnsweredBeforeAKillAreThereAfterARestart) {
    start();
    test::HttpProbe probe(httpPort);
    const char* form = "application/x-www-form-urlencoded";
    auto account = nlohmann::json::parse(
        probe.request("POST", "/accounts", "username=ann&password=correct+horse", form).body);
    // Signing in takes three steps: create the account, trade the password for an access token,
    // then trade that for the id token which the database requests carry.
    auto access = nlohmann::json::parse(
        probe
            .request("POST", "/oauth/token",
                     "grant_type=password&username=ann&password=correct+horse", form)
            .body);
    auto user = nlohmann::json::parse(
        probe
            .request("POST", "/auth/signin",
                     nlohmann::json{{"access_token", access["access_token"]}}.dump(),
                     "application/json")
            .body);
    // If the reply is an object without the field, "?" takes its place and the writes below fail
    // on their status.
    const std::string record = "/db/users/" + account.value("user_id", "?") + "/";
    const std::map<std::string, std::string> bearer = {
        {"Authorization", "Bearer " + user.value("id_token", "?")}};
    // Each write is answered with 200 before the next is sent, so all twenty count as accepted
    // when the kill comes.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(probe
                      .request("PUT", record + "K" + std::to_string(i) + ".json",
                               "\"" + std::to_string(i) + "\"", "application/json", bearer)
                      .status,
                  200u);
    // SIGKILL cannot be caught, so no shutdown code gets to save anything; what the server still
    // held only in its own memory is lost.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The process has been reaped, so its id must not be signalled again if the restart fails
    // early.
    pid = -1;

    start();
    test::HttpProbe again(httpPort);
    // Dropping the trailing slash turns "/db/users/ID/" into "/db/users/ID.json", which reads the
    // whole record at once. The id token dates from before the kill and must still be accepted.
    auto kept = nlohmann::json::parse(
        again.get(record.substr(0, record.size() - 1) + ".json", bearer).body, nullptr, false);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(kept.value("K" + std::to_string(i), ""), std::to_string(i)) << kept;
}

}  // namespace
}  // namespace hs::server
