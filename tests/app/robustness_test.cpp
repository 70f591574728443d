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
#include "support/raw_server.hpp"

namespace hs::test {
namespace {

using namespace std::chrono_literals;

// A copy of the game running in the background until the test ends it.
class Background {
public:
    // After fork() the child sends both its output streams to the file and becomes the game, while
    // the parent keeps the process id and returns at once. The argument list borrows the strings'
    // own storage, which lives until execv replaces the process, and must end with a null pointer.
    // The const_casts are there because execv takes pointers to non-const char.
    Background(const std::vector<std::string>& args, const std::filesystem::path& out) {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>(HS_GAME_BINARY)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            FILE* sink = std::fopen(out.c_str(), "w");
            if (sink) dup2(fileno(sink), 1), dup2(fileno(sink), 2);
            execv(HS_GAME_BINARY, argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
            // from the test process, which must not run or be flushed twice.
            _exit(127);
        }
    }
    // Kills the game when a failed assertion leaves the test early; after an explicit stop() it
    // does nothing, because the process id is then 0.
    ~Background() { stop(SIGKILL); }
    pid_t pid() const { return pid_; }
    // Ends it with `signal` and returns how it ended (an exit code, or 128 + a signal).
    int stop(int signal) {
        // Covers both a game already stopped and a failed fork, where the id is -1: kill() with -1
        // would signal every process the test may signal.
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        int status = 0;
        // Waiting reaps the child, and clearing the id afterwards keeps a second call from
        // signalling a process that has since been given the same number. A game ended by SIGKILL,
        // signal 9, returns 128 + 9 = 137.
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = 0;
};

// Runs the statement and returns the first column of its last row, since the callback overwrites
// the string for each row. No row and a NULL both give an empty string, as does a statement that
// fails.
std::string sql(const std::filesystem::path& file, const std::string& statement) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string last;
    sqlite3_exec(
        db, statement.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            // Zero tells SQLite to go on with the next row.
            return 0;
        },
        &last, nullptr);
    sqlite3_close(db);
    return last;
}

TEST(Robustness, ASecondCopyOnTheSameFolderIsRefusedAndTheFirstKeepsItsMatch) {
    auto dir = scratchDir("two-copies");
    const auto data = dir / "data";
    // The long wait keeps the first copy running, and so holding the folder, after its match has
    // been decided.
    writeFile(dir / "long.jsonl", "{\"wait\": 100000}\n");
    Background first({"--headless", "--scene", "1", "--bot", "--mode", "seek", "--script",
                      (dir / "long.jsonl").string(), "--data-dir", data.string()},
                     dir / "first.txt");
    // It holds the folder once its lock names it.
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Starting the second copy before the lock is taken would let either of them win, so the test
    // polls for up to 20 seconds and then asserts that the lock names the first.
    while (readFile(data / "lock").find(std::to_string(first.pid())) == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(readFile(data / "lock").find(std::to_string(first.pid())), std::string::npos);
    // The result must be out before the first copy is stopped, or there would be no finished match
    // to find in the database. This wait ends at most 60 seconds after the first one began.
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

    // SIGTERM must end the game normally, with exit code 0 rather than 128 + 15 = 143. The
    // database is read only after that, when the process is gone.
    EXPECT_EQ(first.stop(SIGTERM), 0) << readFile(dir / "first.txt");
    const auto saved = data / "saved.db";
    EXPECT_EQ(sql(saved, "SELECT value FROM saved_state WHERE key = 'GamesPlayed'"), "1");
    const bool won = readFile(dir / "first.txt").find("\"outcome\":\"win\"") != std::string::npos;
    // A lost match leaves no GamesWon row, which sql() returns as an empty string.
    EXPECT_EQ(sql(saved, "SELECT value FROM saved_state WHERE key = 'GamesWon'"), won ? "1" : "")
        << readFile(dir / "first.txt");
}

// Goes to the mode selection screen, then changes the chosen environment 24 times: 24 writes.
std::string togglingScript() {
    std::string script =
        "{\"wait\": 4.5}\n{\"press\": \"PlayGameButton\"}\n{\"wait\": 0.5}\n"
        "{\"press\": \"SelectButton\"}\n{\"wait\": 0.5}\n";
    // Each round selects the second environment and then the first, so every press changes the
    // value and causes a write; pressing the same one twice might not. The frame after each press
    // keeps the two apart.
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
    // This first run has no limit, so the database is created in full and the limit bears only on
    // the later writes.
    ASSERT_EQ(runGame({"--headless", "--frames", "5", "--data-dir", data.string()}, dir).exitCode,
              0);
    writeFile(dir / "toggle.jsonl", togglingScript());
    // The last argument is a command put in front of the game. It sets the soft and the hard limit
    // to 32768 bytes, so the process cannot raise it again.
    GameRun run = runGame(
        {"--headless", "--script", (dir / "toggle.jsonl").string(), "--data-dir", data.string()},
        dir, "prlimit --fsize=32768:32768");
    // Either code shows that the game ended by itself; a death by signal would give another value.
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
    // Exit code 77 marks a refused mount and is no code the game is expected to return. The first
    // run creates the database while there is room. A spare file of 9 blocks of 4096 bytes is set
    // aside, the filler takes the rest until dd fails, hence "|| true", and removing the spare
    // leaves 36864 bytes for the second run. That run comes last so that its exit code becomes the
    // script's.
    writeFile(dir / "run.sh", "mount -t tmpfs -o size=256k hs-full " + quote(disk.string()) +
                                  " || exit 77\n"
                                  "set -e\n"
                                  "\"$1\" --headless --frames 5 --data-dir " +
                                  quote((disk / "data").string()) + " 2>" +
                                  quote((dir / "first-err.txt").string()) +
                                  "\n"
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
    // unshare -m gives the script its own mount namespace, so the small file system vanishes with
    // it. A run that hangs is terminated after 120 seconds and killed 5 seconds later. The game's
    // path is passed as the script's $1.
    const std::string command = "timeout -k 5 120 unshare -m sh " +
                                quote((dir / "run.sh").string()) + " " + quote(HS_GAME_BINARY) +
                                " >" + quote((dir / "out.txt").string()) + " 2>" +
                                quote((dir / "err.txt").string());
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // 1 is also the code this test hopes for, so it counts as a missing namespace only when the
    // error text begins with "unshare", the tool's own complaint.
    if (code == 77 || (code == 1 && readFile(dir / "err.txt").find("unshare") == 0))
        GTEST_SKIP() << "no mount namespace here: " << readFile(dir / "err.txt");
    const std::string err = readFile(dir / "err.txt");
    EXPECT_EQ(code, 1) << err;
    // The set-up run, on a disk not yet full, must itself succeed.
    EXPECT_NE(err.find("Progress is not being saved"), std::string::npos)
        << err << "\nset-up run: " << readFile(dir / "first-err.txt");
    EXPECT_NE(err.find("saved progress could not be written to"), std::string::npos) << err;
    // Filled by hand because the script, not runGame, started the game; this gives access to
    // lastLine().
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
    // The bytes are "A", 0xFF and "B", and 0xFF can occur nowhere in UTF-8. The cast stores them
    // as text without changing them. The run above was needed to create the table.
    sql(data / "saved.db",
        "INSERT INTO saved_state VALUES('PlayerName', 'string', CAST(X'41FF42' AS TEXT))");
    GameRun run = runGame(
        {"--headless", "--frames", "5", "--dump-saved", "--dump-ui", "--data-dir", data.string()},
        dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto saved = nlohmann::json::parse(run.lastLine(), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << run.lastLine();
    // The bad byte must come out as U+FFFD, which is EF BF BD in UTF-8. The literal is split
    // because "B" is a hexadecimal digit and would otherwise be read as part of the escape before
    // it.
    EXPECT_EQ(saved["PlayerName"]["value"],
              "A\xef\xbf\xbd"
              "B");
}

// Bad numbers, script steps that name nothing and flags that do not go together: each stops
// the run at once with exit code 2 and a message that names the culprit and stays readable.
struct Refused {
    const char* name;
    std::vector<std::string> args;  // "{dir}" is the scratch directory
    std::vector<std::string> says;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class RefusedInput : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedInput, StopsWithExitCode2NamingTheCulprit) {
    const Refused& c = GetParam();
    auto dir = scratchDir(std::string("refused-") + c.name);
    // 1048576 characters, used as a step and as a name, so that a message repeating its input in
    // full would far exceed the size allowed below.
    const std::string huge(1 << 20, 'X');
    const std::pair<const char*, std::string> files[] = {
        {"frames.jsonl", "{\"frames\": 9223372036854775807}\n{\"frames\": 9223372036854775807}\n"},
        {"key.jsonl", "{\"wait\": 0.1}\n{\"key\": \"Spacebar\"}\n"},
        {"stick.jsonl", "{\"joystick\": \"Jump\", \"h\": 0, \"v\": 0}\n"},
        {"axis.jsonl", "{\"joystick\": \"Movement\", \"h\": 1e300, \"v\": 0}\n"},
        {"two.jsonl", "{\"wait\": 1, \"press\": \"PlayGameButton\"}\n"},
        {"extra.jsonl", "{\"press\": \"PlayGameButton\", \"times\": 2}\n"},
        {"scene.jsonl", "{\"scene\": \"Scene03\"}\n"},
        {"long-step.jsonl", "{\"" + huge + "\": 1}\n"},
        {"long-name.jsonl", "{\"wait\": 0.1}\n{\"press\": \"" + huge + "\"}\n"},
        {"nan.toml", "[ads]\nauto_close = nan\n"},
        {"inf.toml", "[ads]\nload_delay = inf\n"},
        {"negative.toml", "[ads]\nauto_close = -1\n"},
        {"fill.toml", "[ads]\nfill_rate = nan\n"},
        {"timeout.toml", "[online]\nconnect_timeout = nan\n"},
        {"text.ttf", "this is not a font\n"},
        {"cut.ttf", readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").substr(0, 5000)},
        {"font-text.toml", "[graphics]\nfont = \"" + (dir / "text.ttf").string() + "\"\n"},
        {"font-cut.toml", "[graphics]\nfont = \"" + (dir / "cut.ttf").string() + "\"\n"},
        {"font-missing.toml", "[graphics]\nfont = \"" + (dir / "absent.ttf").string() + "\"\n"},
    };
    for (auto& [name, text] : files) writeFile(dir / name, text);
    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (auto at = a.find("{dir}"); at != std::string::npos) a.replace(at, 5, dir.string());
        args.push_back(a);
    }
    // Added after the case's own arguments, so each run has a fresh data folder.
    args.insert(args.end(), {"--data-dir", (dir / "data").string()});
    // Taken after the files are written, so that only the run itself is timed.
    const auto start = std::chrono::steady_clock::now();
    GameRun run = runGame(args, dir);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // All the fragments must appear, in any order, so a case can ask for both the place and the
    // culprit.
    for (const std::string& fragment : c.says)
        EXPECT_NE(run.err.find(fragment), std::string::npos) << fragment << " in:\n" << run.err;
    EXPECT_LT(run.err.size(), 4000u) << "input is quoted cut short";
    EXPECT_EQ(run.err.find("000000000000000000000000000"), std::string::npos) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "refused before any waiting";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInput,
    ::testing::Values(
        Refused{"headless-without-end", {"--headless"}, {"--bot --scene 1", "--screenshot FILE"}},
        Refused{"seconds-nan", {"--headless", "--seconds", "nan"}, {"--seconds"}},
        Refused{"seconds-inf", {"--headless", "--seconds", "inf"}, {"--seconds"}},
        Refused{"frames-huge", {"--headless", "--frames", "99999999999999999999"}, {"--frames"}},
        Refused{"seed-negative", {"--headless", "--frames", "2", "--seed", "-1"}, {"--seed"}},
        Refused{"seed-huge",
                {"--headless", "--frames", "2", "--seed", "99999999999999999999999"},
                {"--seed"}},
        Refused{"after-nan", {"--screenshot", "{dir}/a.png", "--after", "nan"}, {"--after"}},
        Refused{"script-frames-overflow",
                {"--headless", "--script", "{dir}/frames.jsonl"},
                {"frames.jsonl line 1", "frames"}},
        Refused{"script-unknown-key",
                {"--headless", "--script", "{dir}/key.jsonl"},
                {"key.jsonl line 2", "Escape"}},
        Refused{"script-unknown-joystick",
                {"--headless", "--script", "{dir}/stick.jsonl"},
                {"stick.jsonl line 1", "Movement"}},
        Refused{"script-axis-out-of-range",
                {"--headless", "--script", "{dir}/axis.jsonl"},
                {"axis.jsonl line 1", "\"h\""}},
        Refused{"script-two-actions",
                {"--headless", "--script", "{dir}/two.jsonl"},
                {"two.jsonl line 1", "two steps"}},
        Refused{"script-extra-member",
                {"--headless", "--script", "{dir}/extra.jsonl"},
                {"extra.jsonl line 1", "times"}},
        Refused{"script-no-such-scene",
                {"--headless", "--script", "{dir}/scene.jsonl"},
                {"scene.jsonl line 1", "Scene03"}},
        Refused{"script-long-step",
                {"--headless", "--script", "{dir}/long-step.jsonl"},
                {"long-step.jsonl line 1", "unknown step"}},
        Refused{"script-long-name",
                {"--headless", "--script", "{dir}/long-name.jsonl"},
                {"XXXXXXXX", "bytes)"}},
        Refused{"config-nan", {"--headless", "--config", "{dir}/nan.toml"}, {"ads.auto_close"}},
        Refused{"config-inf", {"--headless", "--config", "{dir}/inf.toml"}, {"ads.load_delay"}},
        Refused{"config-negative",
                {"--headless", "--config", "{dir}/negative.toml"},
                {"ads.auto_close"}},
        Refused{
            "config-fill-nan", {"--headless", "--config", "{dir}/fill.toml"}, {"ads.fill_rate"}},
        Refused{"config-timeout-nan",
                {"--headless", "--config", "{dir}/timeout.toml"},
                {"online.connect_timeout"}},
        Refused{"font-not-a-font",
                {"--headless", "--config", "{dir}/font-text.toml"},
                {"graphics.font", "text.ttf"}},
        Refused{"font-cut-short",
                {"--headless", "--config", "{dir}/font-cut.toml"},
                {"graphics.font", "cut.ttf"}},
        Refused{"font-missing",
                {"--headless", "--config", "{dir}/font-missing.toml"},
                {"graphics.font", "absent.ttf"}},
        Refused{"describe-with-scene",
                {"--headless", "--describe-scene", "Scene01", "--scene", "1"},
                {"--scene", "--describe-scene"}},
        Refused{"describe-with-script",
                {"--headless", "--describe-scene", "Scene01", "--script", "{dir}/two.jsonl"},
                {"--script", "--describe-scene"}},
        Refused{"describe-with-bot",
                {"--headless", "--describe-scene", "Scene01", "--bot"},
                {"--bot", "--describe-scene"}},
        Refused{"describe-with-dump-saved",
                {"--headless", "--describe-scene", "Scene01", "--dump-saved"},
                {"--dump-saved", "--describe-scene"}},
        Refused{"screenshot-without-file", {"--screenshot", ""}, {"--screenshot", "file name"}}),
    [](const auto& param) {
        std::string n = param.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(Robustness, UnknownConfigurationKeysAndSectionsAreReportedOneLineEach) {
    auto dir = scratchDir("unknown-settings");
    writeFile(dir / "typo.toml",
              "[ads]\nfil_rate = 0.5\nload_delay = 0.1\n[adz]\nx = 1\n[window]\nwidht = 800\n");
    GameRun run = runGame({"--headless", "--frames", "2", "--config", (dir / "typo.toml").string(),
                           "--data-dir", (dir / "data").string()},
                          dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string file = (dir / "typo.toml").string();
    for (const std::string& line : {file + ": unknown setting ads.fil_rate (ignored)",
                                    file + ": unknown section [adz] (ignored)",
                                    file + ": unknown setting window.widht (ignored)"})
        EXPECT_NE(run.err.find("warning: " + line + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("load_delay"), std::string::npos) << "a known key is no warning";

    GameRun example = runGame({"--headless", "--frames", "2", "--config",
                               std::string(HS_SOURCE_DIR) + "/assets/config/example.toml",
                               "--data-dir", (dir / "data").string()},
                              dir);
    EXPECT_EQ(example.exitCode, 0) << example.err;
    EXPECT_EQ(example.err.find("warning"), std::string::npos) << example.err;
}

// The quit dialog's cross-promotion ad asks a server that drips its reply or never answers:
// closing the game must not wait for it.
TEST(Robustness, AnAdServerThatDripsOrNeverAnswersDoesNotHoldUpTheExit) {
    for (auto serve : {drip, silent}) {
        RawServer server(serve);
        auto dir = scratchDir(serve == drip ? "ad-drip" : "ad-silent");
        writeFile(dir / "ads.toml", "[native_ads]\nserver = \"" + server.url("") + "\"\n");
        // The waits add up to 124.5 seconds of game time, yet the run must finish within 8 real
        // seconds, so the test relies on headless time running faster than the clock. The long
        // wait leaves the request pending while the dialog is open, before the answer that closes
        // the game.
        writeFile(dir / "quit.jsonl",
                  "{\"wait\": 4.5}\n{\"press\": \"QuitGameButton\"}\n{\"wait\": 120}\n"
                  "{\"press\": \"QuitGameYes\"}\n");
        const auto start = std::chrono::steady_clock::now();
        GameRun run =
            runGame({"--headless", "--config", (dir / "ads.toml").string(), "--script",
                     (dir / "quit.jsonl").string(), "--data-dir", (dir / "data").string()},
                    dir);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Without this check the time limit would also be met by a game that never contacted the
        // server.
        EXPECT_GE(server.accepted(), 1) << "the quit dialog asked for its ad";
        EXPECT_LT(seconds, 8) << "the exit waited on the ad server";
    }
}

}  // namespace
}  // namespace hs::test
