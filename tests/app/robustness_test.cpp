// The game under hostile conditions: a second copy on the same folder, a disk that fills up,
// stored text that is not UTF-8.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "run_game.hpp"

namespace hs::test {
namespace {

using namespace std::chrono_literals;

// A copy of the game running in the background until the test ends it.
class Background {
public:
    Background(const std::vector<std::string>& args, const std::filesystem::path& out) {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>(HS_GAME_BINARY)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            FILE* sink = std::fopen(out.c_str(), "w");
            if (sink) dup2(fileno(sink), 1), dup2(fileno(sink), 2);
            execv(HS_GAME_BINARY, argv.data());
            _exit(127);
        }
    }
    ~Background() { stop(SIGKILL); }
    pid_t pid() const { return pid_; }
    // Ends it with `signal` and returns how it ended (an exit code, or 128 + a signal).
    int stop(int signal) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = 0;
};

std::string sql(const std::filesystem::path& file, const std::string& statement) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string last;
    sqlite3_exec(
        db, statement.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &last, nullptr);
    sqlite3_close(db);
    return last;
}

TEST(Robustness, ASecondCopyOnTheSameFolderIsRefusedAndTheFirstKeepsItsMatch) {
    auto dir = scratchDir("two-copies");
    const auto data = dir / "data";
    writeFile(dir / "long.jsonl", "{\"wait\": 100000}\n");
    Background first({"--headless", "--scene", "1", "--bot", "--mode", "seek", "--script",
                      (dir / "long.jsonl").string(), "--data-dir", data.string()},
                     dir / "first.txt");
    // It holds the folder once its lock names it.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (readFile(data / "lock").find(std::to_string(first.pid())) == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(readFile(data / "lock").find(std::to_string(first.pid())), std::string::npos);
    while (readFile(dir / "first.txt").find("\"outcome\"") == std::string::npos &&
           std::chrono::steady_clock::now() < until + 40s)
        std::this_thread::sleep_for(50ms);

    GameRun second = runGame({"--headless", "--frames", "30", "--data-dir", data.string()}, dir);
    EXPECT_EQ(second.exitCode, 2) << second.err;
    EXPECT_NE(second.err.find("in use by another copy of the game (process " +
                              std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("--data-dir"), std::string::npos) << second.err;

    EXPECT_EQ(first.stop(SIGTERM), 0) << readFile(dir / "first.txt");
    const auto saved = data / "saved.db";
    EXPECT_EQ(sql(saved, "SELECT value FROM saved_state WHERE key = 'GamesPlayed'"), "1");
    const bool won = readFile(dir / "first.txt").find("\"outcome\":\"win\"") != std::string::npos;
    EXPECT_EQ(sql(saved, "SELECT value FROM saved_state WHERE key = 'GamesWon'"), won ? "1" : "")
        << readFile(dir / "first.txt");
}

// Goes to the mode selection screen, then changes the chosen environment 24 times: 24 writes.
std::string togglingScript() {
    std::string script =
        "{\"wait\": 4.5}\n{\"press\": \"PlayGameButton\"}\n{\"wait\": 0.5}\n"
        "{\"press\": \"SelectButton\"}\n{\"wait\": 0.5}\n";
    for (int i = 0; i < 12; ++i)
        script +=
            "{\"press\": \"SelectEnv02\"}\n{\"frames\": 1}\n{\"press\": \"SelectEnv01\"}\n"
            "{\"frames\": 1}\n";
    return script;
}

// Under a 32 KiB file-size limit the write-ahead log fills after a few writes; the game must
// tell the player and go on, not die of SIGXFSZ.
TEST(Robustness, AFileSizeLimitNeverKillsTheGame) {
    auto dir = scratchDir("fsize");
    const auto data = dir / "data";
    ASSERT_EQ(runGame({"--headless", "--frames", "5", "--data-dir", data.string()}, dir).exitCode,
              0);
    writeFile(dir / "toggle.jsonl", togglingScript());
    GameRun run = runGame(
        {"--headless", "--script", (dir / "toggle.jsonl").string(), "--data-dir", data.string()},
        dir, "prlimit --fsize=32768:32768");
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.err;
    EXPECT_NE(run.err.find("Progress is not being saved"), std::string::npos) << run.err;
}

// A disk that is full for the whole run: a small file system of its own, filled up, in a
// mount namespace of the test's own (skipped where the machine allows none).
TEST(Robustness, AFullDiskEndsTheRunWithExitCode1AndNoDumpOfUnsavedValues) {
    auto dir = scratchDir("full-disk");
    writeFile(dir / "toggle.jsonl", togglingScript());
    const auto disk = dir / "disk";
    std::filesystem::create_directories(disk);
    writeFile(dir / "run.sh", "mount -t tmpfs -o size=256k hs-full " + quote(disk.string()) +
                                  " || exit 77\n"
                                  "set -e\n"
                                  "\"$1\" --headless --frames 5 --data-dir " +
                                  quote((disk / "data").string()) +
                                  " 2>/dev/null\n"
                                  "dd if=/dev/zero of=" +
                                  quote((disk / "spare").string()) +
                                  " bs=4096 count=9 2>/dev/null\n"
                                  "dd if=/dev/zero of=" +
                                  quote((disk / "filler").string()) +
                                  " bs=4096 2>/dev/null || true\n"
                                  "rm " +
                                  quote((disk / "spare").string()) +
                                  "\n"
                                  "set +e\n"
                                  "\"$1\" --headless --script " +
                                  quote((dir / "toggle.jsonl").string()) +
                                  " --dump-saved --data-dir " + quote((disk / "data").string()) +
                                  "\n");
    const std::string command = "timeout -k 5 120 unshare -m sh " +
                                quote((dir / "run.sh").string()) + " " + quote(HS_GAME_BINARY) +
                                " >" + quote((dir / "out.txt").string()) + " 2>" +
                                quote((dir / "err.txt").string());
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77 || (code == 1 && readFile(dir / "err.txt").find("unshare") == 0))
        GTEST_SKIP() << "no mount namespace here: " << readFile(dir / "err.txt");
    const std::string err = readFile(dir / "err.txt");
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("Progress is not being saved"), std::string::npos) << err;
    EXPECT_NE(err.find("saved progress could not be written to"), std::string::npos) << err;
    GameRun run;
    run.out = readFile(dir / "out.txt");
    EXPECT_FALSE(nlohmann::json::parse(run.lastLine(), nullptr, false).is_object())
        << "no dump of values that are not on disk: " << run.lastLine();
}

TEST(Robustness, StoredTextThatIsNotUtf8IsDumpedSafely) {
    auto dir = scratchDir("not-utf8");
    const auto data = dir / "data";
    ASSERT_EQ(runGame({"--headless", "--frames", "5", "--data-dir", data.string()}, dir).exitCode,
              0);
    sql(data / "saved.db",
        "INSERT INTO saved_state VALUES('PlayerName', 'string', CAST(X'41FF42' AS TEXT))");
    GameRun run = runGame(
        {"--headless", "--frames", "5", "--dump-saved", "--dump-ui", "--data-dir", data.string()},
        dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto saved = nlohmann::json::parse(run.lastLine(), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << run.lastLine();
    EXPECT_EQ(saved["PlayerName"]["value"],
              "A\xef\xbf\xbd"
              "B");
}

}  // namespace
}  // namespace hs::test
