// The hideandseek-server binary: its help, its listening line, its refusal of bad settings and
// its clean stop on SIGTERM.
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/cluster.hpp"
#include "support/http_probe.hpp"
#include "support/server_admin.hpp"
#include "tests/server/raw_client.hpp"

namespace hs::server::test {
namespace {

// `code` stays -1 when the process ended by a signal, a value no normal exit can give, since exit
// codes run from 0 to 255.
struct Finished {
    int code = -1;
    std::string out;
};

// Runs the server to its end with `args`, standard output captured.
Finished runServer(const std::string& args) {
    Finished run;
    // The shell splits `args` into words, so one string can carry several flags with their values.
    FILE* pipe = popen((std::string(HS_SERVER_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    // pclose waits for the process and hands back its wait status, which has to be unpacked before
    // it is an exit code.
    int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::filesystem::path scratch(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("hs-server-test-" + name + "-" + std::to_string(getpid()));
    // Process ids are reused, so a directory left by an earlier run could bear the same name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(ServerProcess, HelpListsEveryFlag) {
    Finished run = runServer("--help");
    EXPECT_EQ(run.code, 0);
    for (const char* flag : {"--config", "--bind", "--data-dir", "--log-level", "--relay-port",
                             "--remote-calls", "--app-id", "--http-port", "admin"})
        EXPECT_NE(run.out.find(flag), std::string::npos) << flag;
}

TEST(ServerProcess, BadSettingsExitWithCode2) {
    auto dir = scratch("bad");
    std::ofstream(dir / "bad.toml") << "[relay]\nport = \"five\"\n";
    std::ofstream(dir / "calls.txt") << "LoadScene\nnot a name\n";
    for (const std::string& args :
         std::vector<std::string>{"--relay-port 70000", "--no-such-flag", "--log-level loud",
                                  "--config " + (dir / "bad.toml").string(),
                                  "--remote-calls " + (dir / "calls.txt").string(),
                                  "--remote-calls " + (dir / "missing.txt").string()})
        EXPECT_EQ(runServer("--data-dir " + dir.string() + " " + args).code, 2) << args;
}

// A setting no reader knows is a typo until shown otherwise: the start stops naming it and
// the nearest known name. The shipped settings file holds none.
TEST(ServerProcess, AnUnknownSectionOrKeyStopsTheStartNamingTheNearestKnownName) {
    auto dir = scratch("unknown");
    struct Case {
        std::string toml, says;
    };
    const Case cases[] = {
        {"[leaderbord]\nwrite_code = \"abc-123-xyz\"\n",
         "unknown section [leaderbord]: did you mean [leaderboard]?"},
        {"[leaderboard]\nwrite_cod = \"abc-123-xyz\"\n",
         "unknown setting [leaderboard] write_cod: did you mean write_code?"},
        {"[http]\nport = 0\nmax_conections = 5\n",
         "unknown setting [http] max_conections: did you mean max_connections?"},
        {"[promo]\npublisher = [\"a\"]\n", "did you mean publishers?"},
        {"[accounts]\nsignup = false\n", "did you mean sign_up?"},
        {"[telemetry]\nurl = \"x\"\n", "unknown section [telemetry]\n"},
        {"[server]\nport = 5\n", "unknown setting [server] port"},
        {"bind = \"0.0.0.0\"\n",
         "\"bind\" is outside any section: did you mean it under [server]?"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "typo.toml") << c.toml;
        auto run = hs::test::runAdmin(dir.string(), "list-users",
                                      "--config " + (dir / "typo.toml").string());
        EXPECT_EQ(run.code, 2) << c.toml;
        EXPECT_NE(run.err.find((dir / "typo.toml").string() + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.toml << run.err;
    }
    std::ofstream(dir / "fine.toml") << "[versions]\n\"com.any.package\" = \"1.2\"\n";
    for (const std::string& file : {std::string(HS_ASSETS_DIR) + "/config/server.example.toml",
                                    (dir / "fine.toml").string()}) {
        auto run = hs::test::runAdmin(dir.string(), "list-users", "--config " + file);
        EXPECT_EQ(run.code, 0) << file << ": " << run.err;
    }
    std::filesystem::remove_all(dir);
}

// A relay-only process of a cluster serves its metrics on a port of its own; with the http
// service in the process they stay on its port.
// The shipped example documents every setting the server reads (as a key, or a commented
// one whose default depends on others), and nothing else.
TEST(ServerProcess, TheExampleSettingsFileListsEverySettingTheServerReads) {
    Finished run = runServer("--list-settings");
    ASSERT_EQ(run.code, 0);
    std::set<std::string> read, documented;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[versions] ", 0) != 0) read.insert(line.substr(0, line.find(':')));
    EXPECT_GT(read.size(), 40u) << run.out;
    for (const char* line :
         {"\n[http] max_connections: integer 10000, 1 to 1048576\n",
          "\n[server] bind: string \"127.0.0.1\"\n", "\n[http] access_log: boolean true\n",
          "\n[database] reads_per_second: number 20, 0.01 to 1000000000\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in\n" << run.out;
    std::ifstream example(HS_ASSETS_DIR "/config/server.example.toml");
    const std::regex header(R"(\[([a-z_]+)\])"), setting(R"((# )?([a-z_]+) = .*)");
    std::string section;
    std::smatch m;
    for (std::string line; std::getline(example, line);)
        if (std::regex_match(line, m, header))
            section = m[1];
        else if (section != "versions" && std::regex_match(line, m, setting))
            documented.insert("[" + section + "] " + m[2].str());
    for (const auto& name : read) EXPECT_TRUE(documented.contains(name)) << name << " undocumented";
    for (const auto& name : documented)
        EXPECT_TRUE(read.contains(name)) << name << " is read by none";
}

TEST(ServerProcess, ARelayOnlyProcessServesItsMetricsOnAPortOfItsOwn) {
    auto dir = scratch("metrics");
    {
        hs::test::ClusterProcess relay(dir, "relay", "relay", "sqlite");
        ASSERT_FALSE(relay.metrics.empty()) << relay.process().out();
        EXPECT_TRUE(relay.http.empty());
        hs::test::HttpProbe probe(std::stoi(relay.metrics.substr(relay.metrics.rfind(':') + 1)));
        const std::string text = probe.get("/metrics").body;
        for (const char* series :
             {"\nhideandseek_relay_peers 0", "\nhideandseek_build_info{", "\nprocess_open_fds "})
            EXPECT_NE(text.find(series), std::string::npos) << series << " not in\n" << text;
        EXPECT_EQ(probe.get("/healthz").status, 200u);
        EXPECT_EQ(probe.get("/lb/x/xml/1").status, 404u) << "metrics only";
        hs::test::ClusterProcess both(dir, "both", "relay,http", "sqlite");
        EXPECT_TRUE(both.metrics.empty()) << both.process().out();
        EXPECT_FALSE(both.http.empty());
    }
    std::filesystem::remove_all(dir);
}

TEST(ServerProcess, PrintsWhereItListensServesAndStopsCleanlyOnSigterm) {
    auto dir = scratch("serve");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(HS_SERVER_BINARY, HS_SERVER_BINARY, "--relay-port", "0", "--http-port", "0",
              "--data-dir", dir.c_str(), "--log-level", "error", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ASSERT_EQ(line.rfind("listening relay=127.0.0.1:", 0), 0u) << line;
    // The relay's address is the first on the line; the web services' follows it.
    const std::string relay = line.substr(0, line.find(' ', line.find("relay=")));
    int port = std::stoi(relay.substr(relay.rfind(':') + 1));
    EXPECT_NE(line.find(" http=127.0.0.1:"), std::string::npos) << line;
    EXPECT_GT(port, 0);
    EXPECT_NE(port, 5055);

    {
        RawClient client(port);
        EXPECT_TRUE(client.enterLobby("p"));
        kill(pid, SIGTERM);
        EXPECT_TRUE(client.waitClosed(3s));
        EXPECT_EQ(client.closeData(),
                  static_cast<std::uint32_t>(protocol::CloseReason::ServerStopping));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out[0]);
}

// systemd's Type=notify: READY=1 once the listening line is out, STOPPING=1 on SIGTERM, to
// the datagram socket $NOTIFY_SOCKET names, by path or in the abstract namespace.
TEST(ServerProcess, TellsTheServiceManagerWhenItIsReadyAndWhenItStops) {
    auto dir = scratch("notify");
    for (const std::string& name :
         {(dir / "notify.sock").string(), "@hs-notify-" + std::to_string(getpid())}) {
        SCOPED_TRACE(name);
        int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@') address.sun_path[0] = '\0';
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())),
                  0);
        timeval wait{10, 0};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const std::string out = (dir / "out.txt").string();
        setenv("NOTIFY_SOCKET", name.c_str(), 1);
        pid_t pid = fork();
        if (pid == 0) {
            freopen(out.c_str(), "w", stdout);
            execl(HS_SERVER_BINARY, HS_SERVER_BINARY, "--relay-port", "0", "--http-port", "0",
                  "--data-dir", dir.c_str(), "--log-level", "error", nullptr);
            _exit(127);
        }
        unsetenv("NOTIFY_SOCKET");
        auto next = [&] {
            char buffer[512] = {};
            ssize_t n = recv(sock, buffer, sizeof buffer - 1, 0);
            return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
        };
        const std::string ready = next();
        EXPECT_EQ(ready.rfind("READY=1\nSTATUS=listening relay=127.0.0.1:", 0), 0u) << ready;
        // Ready only once the line that says where it listens is printed.
        std::ifstream printed(out);
        std::string line;
        std::getline(printed, line);
        EXPECT_EQ("READY=1\nSTATUS=" + line, ready);
        kill(pid, SIGTERM);
        EXPECT_EQ(next(), "STOPPING=1");
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        close(sock);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hs::server::test
