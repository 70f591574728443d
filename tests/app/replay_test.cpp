#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/replay_file.hpp"
#include "app/replay_recorder.hpp"
#include "run_game.hpp"

namespace hs::test {
namespace {

namespace fs = std::filesystem;

// Matches are played headless, so a seeded run is the same match every time: what a replay
// must give back, line for line, is what the match printed.
struct Recorded {
    const char* name;
    std::vector<std::string> args;
    int matches = 1;  // the last one is replayed: earlier ones leave the tutorial done
};

void PrintTo(const Recorded& r, std::ostream* os) {
    *os << r.name;
}

const char* const kPauseScript = R"({"wait": 4.5}
{"press": "PlayGameButton"}
{"wait": 0.5}
{"press": "SelectButton"}
{"wait": 0.5}
{"press": "PlayOffline"}
{"scene": "Scene01"}
{"wait": 6}
{"press": "GameManager.OnGamePause"}
{"wait": 2}
{"press": "GameManager.OnGameResume"}
{"decided": true}
)";

std::string gameVersion(const fs::path& dir) {
    GameRun run = runGame({"--version"}, dir);
    return run.lastLine().substr(run.lastLine().rfind(' ') + 1);
}

fs::path newestReplay(const fs::path& data) {
    const auto files = listReplays(data / "replays");
    return files.empty() ? fs::path() : files.front();
}

class ReplayOf : public ::testing::TestWithParam<Recorded> {};

TEST_P(ReplayOf, PrintsTheMatchsOwnLinesAndLeavesProgressAlone) {
    const Recorded& r = GetParam();
    auto dir = scratchDir(std::string("replay-") + r.name);
    writeFile(dir / "pause.jsonl", kPauseScript);
    const std::string data = (dir / "data").string();
    GameRun match;
    for (int i = 0; i < r.matches; ++i) {
        std::vector<std::string> args{"--headless", "--data-dir", data, "--seed",
                                      std::to_string(5 + i)};
        for (std::string a : r.args)
            args.push_back(a == "{pause}" ? (dir / "pause.jsonl").string() : a);
        match = runGame(args, dir);
        ASSERT_EQ(match.exitCode, 0) << match.err;
    }
    ASSERT_EQ(listReplays(dir / "data" / "replays").size(), static_cast<std::size_t>(r.matches));
    const std::string progress = readFile(dir / "data" / "saved.db");

    GameRun replay = runGame(
        {"--headless", "--data-dir", data, "--replay", newestReplay(dir / "data").string()}, dir);
    EXPECT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(replay.out, match.out);
    EXPECT_NE(match.out.find("\"outcome\""), std::string::npos) << match.out;
    EXPECT_EQ(readFile(dir / "data" / "saved.db"), progress) << "a replay counts no match";
    EXPECT_EQ(listReplays(dir / "data" / "replays").size(), static_cast<std::size_t>(r.matches))
        << "a replay is not recorded again";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Matches, ReplayOf,
    ::testing::Values(
        Recorded{"jungle_hide_tutorial", {"--bot", "--scene", "1", "--mode", "hide"}},
        Recorded{"jungle_seek_tutorial", {"--bot", "--scene", "1", "--mode", "seek"}},
        Recorded{"island_hide_second_match", {"--bot", "--scene", "2", "--mode", "hide"}, 2},
        Recorded{"island_seek_second_match", {"--bot", "--scene", "2", "--mode", "seek"}, 2},
        Recorded{"from_the_menu_with_a_pause", {"--bot", "--script", "{pause}"}}),
    [](const auto& p) { return std::string(p.param.name); });

// What cannot be played as recorded is refused with the problem named, never played wrong.
TEST(ReplayRefused, DamagedCutShortOtherVersionOrPlayedAnotherWay) {
    auto dir = scratchDir("replay-refused");
    const std::string data = (dir / "data").string();
    ASSERT_EQ(runGame({"--headless", "--bot", "--scene", "1", "--mode", "seek", "--seed", "3",
                       "--data-dir", data},
                      dir)
                  .exitCode,
              0);
    const fs::path recorded = newestReplay(dir / "data");
    ASSERT_FALSE(recorded.empty());
    const std::string bytes = readFile(recorded);
    const std::string version = gameVersion(dir);
    std::string error;
    auto tape = ReplayFile::read(recorded, version, error);
    ASSERT_TRUE(tape) << error;

    struct Case {
        const char* name;
        std::string expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, const std::string& content, std::string expected) {
        writeFile(dir / name, content);
        cases.push_back({name, std::move(expected)});
    };
    add("cut-short", bytes.substr(0, bytes.size() / 2), "is damaged: it is cut short");
    std::string flipped = bytes;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
    add("corrupt", flipped, "is damaged");
    add("not-a-replay", "{\"press\": \"PlayGameButton\"}\n", "is not a replay of this game");

    ReplayFile other = *tape;
    other.version = "0.0.1";
    ASSERT_TRUE(other.write(dir / "other-version", error)) << error;
    cases.push_back(
        {"other-version", "recorded by version 0.0.1 of the game, and this is version " + version});
    // The seeker's inputs taken out: the match cannot end where the recording did.
    ReplayFile idle = *tape;
    idle.entries.clear();
    ASSERT_TRUE(idle.write(dir / "idle", error)) << error;
    cases.push_back({"idle", "did not play back to its recorded end"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run =
            runGame({"--headless", "--data-dir", data, "--replay", (dir / c.name).string()}, dir);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.name), std::string::npos) << "names the file: " << run.err;
    }
    // Nothing drives a replay but its recording.
    GameRun withBot = runGame({"--headless", "--bot", "--replay", recorded.string()}, dir);
    EXPECT_EQ(withBot.exitCode, 2);
    EXPECT_NE(withBot.err.find("--replay"), std::string::npos) << withBot.err;
    fs::remove_all(dir);
}

// From the end panel to the menu's recent matches, and one of them played: its own process
// prints the match's outcome line again.
TEST(RecentMatches, ReachedFromTheEndPanelListTheMatchAndPlayIt) {
    auto dir = scratchDir("replay-recent");
    writeFile(dir / "script.jsonl", R"({"decided": true}
{"wait": 1}
{"press": "GameManager.ShowReplays"}
{"scene": "Menu"}
{"wait": 6}
{"press": "GUI_Replays.PlayReplay1"}
{"wait": 1}
)");
    GameRun run = runGame(
        {"--headless", "--bot", "--scene", "2", "--mode", "seek", "--seed", "2", "--data-dir",
         (dir / "data").string(), "--script", (dir / "script.jsonl").string(), "--dump-ui"},
        dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto first = run.out.find("{\"coins_received\"");
    ASSERT_NE(first, std::string::npos) << run.out;
    const std::string outcome = run.out.substr(first, run.out.find('\n', first) - first);
    EXPECT_NE(run.out.find(outcome, first + outcome.size()), std::string::npos)
        << "the replay's own line: " << run.out;
    EXPECT_NE(run.out.find(R"("ReplayRow1Text":{"opacity":1.0,"text":"Island   Seek   Won   )"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find(R"("text":"Island   Seek   Won)", run.out.find("ReplayRow1Text") + 40),
              std::string::npos)
        << "one match, one row";
    fs::remove_all(dir);
}

// The newest twenty are kept; a match left before its end is not kept at all.
TEST(ReplayFolder, KeepsTheNewestTwentyAndNoUnfinishedMatch) {
    auto dir = scratchDir("replay-folder");
    const fs::path replays = dir / "data" / "replays";
    fs::create_directories(replays);
    for (int i = 0; i < ReplayRecorder::kReplaysKept; ++i)
        writeFile(
            replays / ("20260101-000000-0" + std::to_string(10 + i) + "-jungle-hide.hsreplay"),
            "old");
    const std::string data = (dir / "data").string();
    ASSERT_EQ(runGame({"--headless", "--scene", "1", "--frames", "120", "--data-dir", data}, dir)
                  .exitCode,
              0);
    EXPECT_EQ(listReplays(replays).size(), 20u) << "left before its end";
    ASSERT_EQ(runGame({"--headless", "--bot", "--scene", "2", "--mode", "seek", "--seed", "1",
                       "--data-dir", data},
                      dir)
                  .exitCode,
              0);
    const auto kept = listReplays(replays);
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_NE(kept.front().filename().string().find("-island-seek"), std::string::npos);
    EXPECT_FALSE(fs::exists(replays / "20260101-000000-010-jungle-hide.hsreplay")) << "the oldest";
    EXPECT_TRUE(fs::exists(replays / "20260101-000000-011-jungle-hide.hsreplay"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs::test
