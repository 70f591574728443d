#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "characters/character_catalog.hpp"
#include "run_game.hpp"
#include "scenes/assets.hpp"

namespace hs::test {
namespace {

struct MatchRun {
    const char* name;
    const char* scene;
    const char* mode;
};

void PrintTo(const MatchRun& r, std::ostream* os) {
    *os << r.name;
}

class BotMatch : public ::testing::TestWithParam<MatchRun> {};

// A whole headless match with the bot: phases in order, one result line, saved statistics
// and coins that agree with it, and a caught hider told which opponent found them.
TEST_P(BotMatch, EndsDecidedWithSavedProgressThatAgrees) {
    const MatchRun& r = GetParam();
    auto dir = scratchDir(std::string("bot-") + r.name);
    GameRun run = runGame({"--headless", "--scene", r.scene, "--mode", r.mode, "--bot", "--seed",
                           "7", "--dump-ui", "--dump-saved", "--data-dir", (dir / "data").string()},
                          dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    ASSERT_GE(out.size(), 6u) << run.out;
    EXPECT_EQ(out[0], "hiding");
    EXPECT_EQ(out[1], "seeking");
    auto result = nlohmann::json::parse(out[3]);
    auto saved = nlohmann::json::parse(out.back());
    const bool won = result["outcome"] == "win";
    EXPECT_EQ(out[2], won ? "won" : "lost");
    if (std::string(r.mode) == "seek") {
        EXPECT_TRUE(won) << run.out;
    }
    const int coins = result["coins_received"];
    if (won) {
        EXPECT_EQ(coins,
                  500 + static_cast<int>(std::floor(result["seek_timer_left"].get<double>())));
    }
    EXPECT_EQ(saved["GamesPlayed"]["value"], 1);
    EXPECT_EQ(saved[won ? "GamesWon" : "GamesLost"]["value"], 1);
    EXPECT_FALSE(saved.contains(won ? "GamesLost" : "GamesWon"));
    EXPECT_EQ(saved.contains("Coins") ? saved["Coins"]["value"].get<int>() : 0, coins);

    const std::string foundBy = nlohmann::json::parse(out[4])["CaughtByText"]["text"];
    if (won) {
        EXPECT_EQ(foundBy, "");
    } else {
        std::string error;
        auto catalog = loadCharacterCatalog(assetPath("characters/characters.json"), error);
        ASSERT_TRUE(catalog) << error;
        std::vector<std::string> opponents;
        for (const CharacterLook& look : catalog->opponents)
            opponents.push_back("Found by " + look.displayName);
        EXPECT_NE(std::find(opponents.begin(), opponents.end(), foundBy), opponents.end())
            << "\"" << foundBy << "\" names no opponent";
    }
}

INSTANTIATE_TEST_SUITE_P(Both, BotMatch,
                         ::testing::Values(MatchRun{"jungle_seek", "1", "seek"},
                                           MatchRun{"island_seek", "2", "seek"},
                                           MatchRun{"jungle_hide", "1", "hide"},
                                           MatchRun{"island_hide", "2", "hide"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hs::test
