// A hostile client's idle connections: past the open-file limit the listener neither spins nor
// floods its log, one address cannot take every connection, and a WebSocket that never
// authenticates is closed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../database/db_client.hpp"
#include "../database/db_fixture.hpp"
#include "support/http_probe.hpp"
#include "support/scratch_dir.hpp"

namespace hs::server {
namespace {

namespace asio = boost::asio;

// CPU seconds (user and system) a process has used so far.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The web services of the server binary under an open-file limit of `files`.
class LimitedServer {
public:
    LimitedServer(const std::string& dir, rlim_t files) : stderrPath_(dir + "/stderr.txt") {
        std::ofstream(dir + "/server.toml") << "[http]\nmax_connections_per_address = 40\n";
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            rlimit limit{files, files};
            setrlimit(RLIMIT_NOFILE, &limit);
            dup2(out[1], STDOUT_FILENO);
            FILE* err = std::fopen(stderrPath_.c_str(), "w");
            dup2(fileno(err), STDERR_FILENO);
            close(out[0]);
            std::string config = dir + "/server.toml";
            execl(HS_SERVER_BINARY, HS_SERVER_BINARY, "--config", config.c_str(), "--services",
                  "http", "--http-port", "0", "--data-dir", dir.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        auto at = line.find(" http=127.0.0.1:");
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos)
            port_ = static_cast<std::uint16_t>(std::stoi(line.substr(at + 16)));
    }
    ~LimitedServer() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_t pid() const { return pid_; }
    std::uint16_t port() const { return port_; }
    std::string log() const {
        std::ifstream in(stderrPath_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::string stderrPath_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

TEST(ConnectionLimits, IdleConnectionsPastTheOpenFileLimitNeitherSpinNorFloodAndOthersGetIn) {
    std::string dir = test::scratchDir("open-files");
    {
        LimitedServer server(dir, 256);
        ASSERT_NE(server.port(), 0);
        asio::io_context io;
        std::vector<asio::ip::tcp::socket> idle;
        for (int i = 0; i < 300; ++i) {
            idle.emplace_back(io);
            boost::system::error_code ec;
            idle.back().connect({asio::ip::make_address("127.0.0.1"), server.port()}, ec);
        }
        double before = cpuSeconds(server.pid());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double spent = cpuSeconds(server.pid()) - before;
        EXPECT_LT(spent, 0.5) << "CPU seconds in one second of idle connections";
        // Another address is served while the idle ones stay open.
        boost::asio::io_context probeIo;
        asio::ip::tcp::socket other(probeIo);
        other.open(asio::ip::tcp::v4());
        other.bind({asio::ip::make_address("127.0.0.2"), 0});
        other.connect({asio::ip::make_address("127.0.0.1"), server.port()});
        std::string request = "GET /healthz HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
        asio::write(other, asio::buffer(request));
        std::string reply;
        boost::system::error_code ec;
        asio::read(other, asio::dynamic_buffer(reply), ec);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        std::string log = server.log();
        std::printf(
            "300 idle connections at an open-file limit of 256: %.2f CPU s in 1 s, "
            "%zu bytes of log\n",
            spent, log.size());
        EXPECT_LT(log.size(), 16u * 1024) << log.substr(0, 2000);
        EXPECT_NE(log.find("open-file limit of 256"), std::string::npos) << log.substr(0, 2000);
        EXPECT_NE(log.find("already 40 connections from there"), std::string::npos)
            << log.substr(0, 2000);
    }
    std::filesystem::remove_all(dir);
}

TEST(ConnectionLimits, AWebSocketThatNeverAuthenticatesIsClosed) {
    std::string dir = test::scratchDir("ws-auth");
    {
        DatabaseSettings settings = test::unpacedSettings();
        settings.authSeconds = 0.2;
        Metrics metrics;
        test::TestDirectory directory;
        test::DbServer server(dir, settings, metrics, directory);
        test::DbClient silent(server.port(), "");
        test::DbClient signedIn(server.port(), directory.tokenFor("1"));
        ASSERT_TRUE(silent.open() && signedIn.open());
        EXPECT_TRUE(silent.closedByServer(3));
        EXPECT_FALSE(signedIn.closedByServer(0.5));
        EXPECT_NE(metrics.render().find("database_sockets_unauthenticated_total 1"),
                  std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hs::server
