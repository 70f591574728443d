// The real binary, headless, driven by a script from the main menu into an offline match.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/run_game.hpp"

namespace hs::test {
namespace {

// Writes one JSON command per line. The environment index counts from 0 and the names from 1, so
// env 1 presses SelectEnv02 and then waits for Scene02.
std::string script(int env) {
    return std::string(R"({"wait": 4.5}
{"press": "PlayGameButton"}
{"wait": 0.5}
{"press": "SelectButton"}
{"wait": 0.5}
)") + (env == 1 ? R"({"press": "SelectEnv02"})" : R"({"press": "SelectEnv01"})") +
           R"(
{"press": "PlayOffline"}
{"scene": ")" +
           std::string(env == 1 ? "Scene02" : "Scene01") + R"("}
{"frames": 30}
)";
}

TEST(MenuToMatch, AHeadlessScriptGoesFromTheMainMenuIntoAnOfflineMatch) {
    for (int env : {0, 1}) {
        SCOPED_TRACE(env);
        // Each environment gets a directory of its own. With shared data the second run would
        // start from the first one's saved values, and GamesPlayed would no longer be 1.
        auto dir = scratchDir("menu-to-match-" + std::to_string(env));
        writeFile(dir / "script.jsonl", script(env));
        GameRun run = runGame({"--headless", "--data-dir", (dir / "data").string(), "--seed", "7",
                               "--script", (dir / "script.jsonl").string(), "--dump-saved"},
                              dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // With exceptions turned off, a line that isn't JSON gives a discarded value. The check
        // after it then fails and prints the program's output instead of throwing.
        auto saved = nlohmann::json::parse(run.lastLine(), nullptr, false);
        ASSERT_TRUE(saved.is_object()) << run.out;
        EXPECT_EQ(saved["Env"]["value"], env);
        EXPECT_EQ(saved["GameMode"]["value"], 0);
        EXPECT_EQ(saved["SelectedCharacter"]["value"], 0);
        EXPECT_EQ(saved["Boy_1"]["value"], 1);
        EXPECT_EQ(saved["Controls"]["value"], 1);
        // The match controller counts the match when the gameplay scene starts.
        EXPECT_EQ(saved["GamesPlayed"]["value"], 1) << run.out;

        std::string events = readFile(dir / "data" / "analytics.jsonl");
        // The names are searched with their quotes, so a longer event name that merely contains
        // one of them doesn't match.
        for (const char* event : {"\"GameStart\"", "\"GameMode_Hide\"", "\"PlayOffline\""})
            EXPECT_NE(events.find(event), std::string::npos) << event;
        EXPECT_NE(run.err.find("HandleInterstitialClosed event received"), std::string::npos)
            << "the start-up ad was shown and closed by itself";
    }
}

TEST(MenuToMatch, ABotMatchPlayedFromTheMenuComesBackWithCoinsAndStatistics) {
    auto dir = scratchDir("menu-match-menu");
    writeFile(dir / "script.jsonl", R"({"wait": 4.5}
{"press": "PlayGameButton"}
{"wait": 0.5}
{"press": "SelectButton"}
{"wait": 0.5}
{"press": "PlayOffline"}
{"scene": "Scene01"}
{"wait": 290}
{"press": "GoToMainMenu"}
{"scene": "Menu"}
{"wait": 1}
{"press": "StatsPanelShowButton"}
{"wait": 0.5}
)");
    GameRun run = runGame({"--headless", "--bot", "--data-dir", (dir / "data").string(), "--seed",
                           "7", "--script", (dir / "script.jsonl").string(), "--dump-ui"},
                          dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto ui = nlohmann::json::parse(run.lastLine(), nullptr, false);
    ASSERT_TRUE(ui.is_object()) << run.out;
    EXPECT_EQ(ui["TotalGamesPlayedLabel"]["text"], "1");
    const std::string won = ui["GamesWonLabel"]["text"];
    const std::string lost = ui["GamesLostLabel"]["text"];
    EXPECT_EQ(won == "1" ? lost : won, "0") << "one match, won or lost";
    EXPECT_EQ(ui["WinningPercentageLabel"]["text"], won == "1" ? "100.00 % " : "0.00 % ");
    if (won == "1") {
        EXPECT_NE(ui["TotalCoinsLabel"]["text"], "0") << "a win pays coins";
    }
    EXPECT_EQ(ui["LoadingScreenPanel"]["opacity"], 0) << "no cover on the way back";
}

// A fresh player plays two matches within a minute, each entered through the loading
// screen's ad placement: the full-screen cap lets one ad through, the start-up ad.
TEST(MenuToMatch, TwoMatchesInAMinuteShowOneFullScreenAd) {
    auto dir = scratchDir("ad-cap");
    const std::string toMatch = R"({"press": "PlayGameButton"}
{"wait": 0.5}
{"press": "SelectButton"}
{"wait": 0.5}
{"press": "PlayOffline"}
{"scene": "Scene01"}
{"joystick": "Movement", "h": 0, "v": 1}
{"wait": 3}
{"joystick": "Movement", "h": 0, "v": 0}
)";
    writeFile(dir / "script.jsonl", R"({"wait": 4.5}
)" + toMatch + R"({"press": "GameManager.OnGamePause"}
{"wait": 0.5}
{"press": "GameManager.GoToMainMenu"}
{"scene": "Menu"}
{"wait": 1}
)" + toMatch);
    GameRun run = runGame({"--headless", "--data-dir", (dir / "data").string(), "--seed", "7",
                           "--script", (dir / "script.jsonl").string(), "--dump-saved"},
                          dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto saved = nlohmann::json::parse(run.lastLine(), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << run.out;
    EXPECT_EQ(saved["GamesPlayed"]["value"], 2) << "two matches";
    int shown = 0;
    for (std::size_t at = run.err.find("Local ad service: showing"); at != std::string::npos;
         at = run.err.find("Local ad service: showing", at + 1))
        ++shown;
    EXPECT_EQ(shown, 1) << run.err;
    EXPECT_NE(run.err.find("no fill (one full-screen ad every 90 s)"), std::string::npos);
}

}  // namespace
}  // namespace hs::test
