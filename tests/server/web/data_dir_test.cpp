// The server's data directory on SQLite storage at start and under a full disk: one server
// per directory, a database file it may not write refused at once, a damaged one named,
// and a full disk reported as one, in the log and to clients, until there is room again.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "support/http_probe.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"
#include "support/server_admin.hpp"

namespace hs::server {
namespace {

using namespace std::chrono_literals;

// The server on free ports with `dataDir`; `http` is set once it listens, and stays 0 when
// it exits first.
struct Server {
    Server(const std::filesystem::path& dir, const std::string& name, const std::string& dataDir,
           std::vector<std::string> more = {})
        : process(HS_SERVER_BINARY, args(dataDir, std::move(more)), dir, name) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (process.running() && std::chrono::steady_clock::now() < end) {
            const std::string out = process.out();
            if (auto at = out.find(" http=127.0.0.1:");
                at != std::string::npos && out.back() == '\n') {
                http = static_cast<std::uint16_t>(std::stoi(out.substr(at + 16)));
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    static std::vector<std::string> args(const std::string& dataDir,
                                         std::vector<std::string> more) {
        std::vector<std::string> all{"--relay-port", "0",    "--http-port", "0",
                                     "--data-dir",   dataDir};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    test::Process process;
    std::uint16_t http = 0;
};

class DataDir : public ::testing::Test {
protected:
    std::filesystem::path dir = test::scratchDir("data-dir");
    std::filesystem::path data = dir / "data";
    void SetUp() override { std::filesystem::create_directories(data); }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    // A server that must refuse to start: its exit code and what it said.
    std::pair<int, std::string> refused(const std::string& name) {
        Server s(dir, name, data.string());
        EXPECT_EQ(s.http, 0) << name << " started";
        EXPECT_TRUE(s.process.wait(10s));
        return {s.process.exitCode(), s.process.err()};
    }
};

TEST_F(DataDir, ASecondServerExits1NamingTheDirectoryAndTheProcessHoldingIt) {
    Server first(dir, "first", data.string());
    ASSERT_NE(first.http, 0) << first.process.err();
    auto [code, said] = refused("second");
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("the data directory " + data.string() +
                        " is in use by another server "
                        "(process " +
                        std::to_string(first.process.pid()) + ")"),
              std::string::npos)
        << said;
    // The first goes on serving, and once it is gone the directory is free again.
    EXPECT_EQ(test::HttpProbe(first.http).get("/healthz").status, 200u);
    first.process.signal(SIGTERM);
    ASSERT_TRUE(first.process.wait(10s));
    Server next(dir, "next", data.string());
    EXPECT_NE(next.http, 0) << next.process.err();
}

TEST_F(DataDir, WhatCannotBeWrittenOrReadIsRefusedAtStartByName) {
    const std::filesystem::path file = data / "server.sqlite3";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string says;
    } cases[] = {
        {"read-only-file",
         [&] {
             std::ofstream(file).close();
             chmod(file.c_str(), 0444);
         },
         "the database " + file.string() + " is read-only"},
        {"damaged",
         [&] { std::ofstream(file) << "these bytes are no database, and must stay so\n"; },
         "the database " + file.string() + " is damaged or not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        c.spoil();
        auto [code, said] = refused(c.name);
        EXPECT_EQ(code, 1);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// The data directory on a small file system of its own, filled up while the server runs.
TEST_F(DataDir, AFullDiskIsReportedAsOneAndWritesResumeOnceThereIsRoom) {
    if (geteuid() != 0 || mount("tmpfs", data.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{data.string()};
    Server server(dir, "server", data.string());
    ASSERT_NE(server.http, 0) << server.process.err();
    test::HttpProbe probe(server.http);
    const std::string add = "/lb/dev-write-Hk4q9TzW2mXb/add/";
    ASSERT_EQ(probe.get(add + "First1234/1").status, 200u);
    EXPECT_EQ(probe.get("/readyz").body, "{\"status\":\"ready\"}");
    // Every byte left goes to a filler file.
    {
        std::ofstream filler(data / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    bool full = false;
    for (int i = 0; i < 50 && !full; ++i) {
        auto reply = probe.get(add + "Player" + std::to_string(1000 + i) + "/" + std::to_string(i));
        if (reply.status == 200u) continue;
        EXPECT_EQ(reply.status, 503u) << reply.body;
        EXPECT_NE(reply.body.find("\"disk_full\""), std::string::npos) << reply.body;
        full = true;
    }
    EXPECT_TRUE(full) << "every write fitted";
    // Alive, but not ready to serve.
    EXPECT_EQ(probe.get("/healthz").status, 200u);
    auto notReady = probe.get("/readyz");
    EXPECT_EQ(notReady.status, 503u);
    EXPECT_NE(notReady.body.find("the disk is full"), std::string::npos) << notReady.body;
    EXPECT_NE(server.process.err().find("the disk is full"), std::string::npos)
        << server.process.err();
    EXPECT_EQ(server.process.err().find("cannot rollback"), std::string::npos)
        << server.process.err();
    std::filesystem::remove(data / "filler");
    EXPECT_EQ(probe.get(add + "Later1234/3").status, 200u);
    EXPECT_EQ(probe.get("/readyz").status, 200u);
    server.process.signal(SIGTERM);
    EXPECT_TRUE(server.process.wait(10s));
}

// A backup taken while the server runs, a restore refused while it runs, then taken into the
// stopped server's directory: the data of the backup's moment comes back, with the ID-token
// secret; a file that is no backup changes nothing.
TEST_F(DataDir, ABackupWhileRunningRestoresIntoTheStoppedServer) {
    const std::string backup = (dir / "backup.sqlite3").string();
    const std::string lb = "/lb/dev-write-Hk4q9TzW2mXb/add/";
    auto top = [](test::HttpProbe& probe) {
        return probe.get("/lb/dev-read-Pn7c3RvY8sLd/xml/10").body;
    };
    std::ofstream(dir / "pw") << "pw-for-ann-Zq81\n";
    chmod((dir / "pw").c_str(), 0600);
    ASSERT_EQ(
        test::runAdmin(data.string(), "add-user ann --password-file " + (dir / "pw").string()).code,
        0);
    const std::string secret = [&] {
        auto server = std::make_unique<Server>(dir, "before", data.string());
        EXPECT_NE(server->http, 0) << server->process.err();
        test::HttpProbe probe(server->http);
        EXPECT_EQ(probe.get(lb + "Kept1234/70").status, 200u);
        auto made = test::runAdmin(data.string(), "backup " + backup);
        EXPECT_EQ(made.code, 0) << made.err;
        EXPECT_EQ(probe.get(lb + "Later1234/90").status, 200u);
        auto busy = test::runAdmin(data.string(), "restore " + backup);
        EXPECT_EQ(busy.code, 1);
        EXPECT_NE(busy.err.find("is in use by another server (process " +
                                std::to_string(server->process.pid()) + ")"),
                  std::string::npos)
            << busy.err;
        server->process.signal(SIGTERM);
        EXPECT_TRUE(server->process.wait(10s));
        return test::readText(data / "id-token-secret");
    }();
    struct stat st {};
    ASSERT_EQ(stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::ofstream(dir / "not-a-backup") << "nothing of ours";
    auto refused = test::runAdmin(data.string(), "restore " + (dir / "not-a-backup").string());
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("not-a-backup"), std::string::npos) << refused.err;

    std::filesystem::remove(data / "id-token-secret");
    auto restored = test::runAdmin(data.string(), "restore " + backup);
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(test::readText(data / "id-token-secret"), secret);
    Server after(dir, "after", data.string());
    ASSERT_NE(after.http, 0) << after.process.err();
    test::HttpProbe probe(after.http);
    const std::string list = top(probe);
    EXPECT_NE(list.find("Kept1234"), std::string::npos) << list;
    EXPECT_EQ(list.find("Later1234"), std::string::npos) << list;
    EXPECT_NE(test::runAdmin(data.string(), "list-users").out.find("\tann\t"), std::string::npos);
}

// SIGHUP reloads the log level, the published versions and the ads folder from the settings
// file and never ends the process; a file that no longer reads, names an unknown setting or
// an unusable folder changes nothing.
TEST_F(DataDir, SighupReloadsTheLogLevelVersionsAndAdsAndKeepsServing) {
    const std::filesystem::path config = dir / "server.toml", ads = dir / "ads";
    std::filesystem::copy(HS_ASSETS_DIR "/promo", ads);
    auto write = [&](const std::string& level, const std::string& version,
                     const std::filesystem::path& folder, const std::string& extra = "") {
        std::ofstream(config) << "[server]\nlog_level = \"" << level
                              << "\"\n[versions]\n\"com.x.game\" = \"" << version
                              << "\"\n[promo]\nfolder = \"" << folder.string() << "\"\n"
                              << extra;
    };
    write("info", "1.0", ads);
    Server server(dir, "server", data.string(), {"--config", config.string()});
    ASSERT_NE(server.http, 0) << server.process.err();
    test::HttpProbe probe(server.http);
    auto published = [&] { return probe.get("/get_version.php?package=com.x.game").body; };
    auto reefShown = [&] { return probe.get("/promo/media/reef-quest").status; };
    auto said = [&](const std::string& line) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end)
            if (server.process.err().find(line) != std::string::npos)
                return true;
            else
                std::this_thread::sleep_for(20ms);
        return false;
    };
    EXPECT_EQ(published(), "1.0");
    EXPECT_EQ(reefShown(), 200u);

    // The operator publishes 1.1 and takes one ad out of the folder.
    std::ofstream(ads / "manifest.json") << R"({"ads": [{"pro_code": "jungle-dash",
        "image": "jungle-dash.png", "click_url": "https://example.com/j",
        "package": "com.example.jungledash", "placements": [1, 2, 3, 4], "weight": 1}]})";
    write("debug", "1.1", ads);
    server.process.signal(SIGHUP);
    EXPECT_TRUE(said("SIGHUP: reloaded " + config.string() + ": log level debug, versions and ads"))
        << server.process.err();
    EXPECT_EQ(published(), "1.1");
    EXPECT_EQ(reefShown(), 404u);

    const std::pair<std::string, std::string> refused[] = {
        {"[server\nlog_level = \n", "it does not read"},
        {"", "ads folder: "},  // the folder below is missing
        {"[sever]\n", "unknown section [sever]: did you mean [server]?"},
    };
    for (const auto& [text, why] : refused) {
        if (why == "ads folder: ")
            write("info", "9.9", dir / "missing");
        else
            write("info", "9.9", ads, text);
        if (why == "it does not read") std::ofstream(config) << text;
        server.process.signal(SIGHUP);
        EXPECT_TRUE(said("SIGHUP: " + config.string() + " not reloaded (" + why))
            << why << "\n"
            << server.process.err();
        EXPECT_EQ(published(), "1.1") << "nothing of a refused file is taken: " << why;
    }
    EXPECT_EQ(probe.get("/healthz").status, 200u);
    server.process.signal(SIGTERM);
    ASSERT_TRUE(server.process.wait(10s));
    EXPECT_EQ(server.process.exitCode(), 0);
}

TEST_F(DataDir, OnRedisStorageBackupAndRestoreSayWhatToBackUpInstead) {
    for (const char* command : {"backup ", "restore "}) {
        std::ofstream(dir / "file") << "x";
        auto run = test::runAdmin(data.string(), command + (dir / "file").string(),
                                  "--storage redis://127.0.0.1:1");
        EXPECT_EQ(run.code, 1) << command;
        EXPECT_NE(run.err.find("on Redis storage the data lives in Redis"), std::string::npos)
            << run.err;
    }
}

}  // namespace
}  // namespace hs::server
