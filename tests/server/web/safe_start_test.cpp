// What the server leaves on disk and what it refuses to start with: its data directory and
// database files are private whatever the umask, and the development leaderboard codes are
// refused on a bind other than loopback unless the operator says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "server/storage/database.hpp"
#include "support/scratch_dir.hpp"
#include "support/server_admin.hpp"

namespace hs::server {
namespace {

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class SafeStart : public ::testing::Test {
protected:
    void SetUp() override { oldMask = ::umask(022); }
    void TearDown() override {
        ::umask(oldMask);
        std::filesystem::remove_all(dir);
    }
    mode_t oldMask = 0;
    std::string dir = test::scratchDir("safe-start");
};

TEST_F(SafeStart, TheDataDirectoryAndTheDatabaseFilesArePrivateWhateverTheUmask) {
    std::filesystem::path data = std::filesystem::path(dir) / "data";
    std::filesystem::create_directories(data);
    std::ofstream(data / "server.sqlite3").close();  // left behind with a loose mode
    std::filesystem::permissions(data, std::filesystem::perms(0755));
    std::filesystem::permissions(data / "server.sqlite3", std::filesystem::perms(0644));
    auto listed = test::runAdmin(data.string(), "list-users");
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data / "server.sqlite3"), 0600u);

    std::string file = (std::filesystem::path(dir) / "fresh.sqlite3").string();
    Database db(file);
    db.prepare("CREATE TABLE t (x TEXT)").run();
    db.prepare("INSERT INTO t VALUES ('a')").run();
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_TRUE(std::filesystem::exists(file + "-wal"));
    EXPECT_EQ(modeOf(file + "-wal"), 0600u);
    EXPECT_EQ(modeOf(file + "-shm"), 0600u);
}

TEST_F(SafeStart, TheDevelopmentCodesOnABindBeyondLoopbackStopTheStartSayingWhy) {
    // Refused before anything listens; `timeout` ends it should it start after all.
    std::string command = "timeout 10 " + std::string(HS_SERVER_BINARY) +
                          " --services http --bind 0.0.0.0 --http-port 0 --data-dir '" + dir +
                          "/data' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[1024];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = pclose(pipe);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << out;
    EXPECT_NE(out.find("development codes"), std::string::npos) << out;
    EXPECT_NE(out.find("--allow-dev-codes"), std::string::npos) << out;
    EXPECT_EQ(out.find("listening"), std::string::npos) << out;
}

}  // namespace
}  // namespace hs::server
