#include <gtest/gtest.h>

#include <filesystem>

#include "run_game.hpp"

namespace hs::test {
namespace {

namespace fs = std::filesystem;

// Without --data-dir, progress goes to the XDG data folder and rebuildable navigation meshes
// to the XDG cache folder; a run given its own folder keeps both in it.
TEST(PlayerFiles, NavigationMeshesAreKeptInTheCacheFolder) {
    auto dir = scratchDir("player-files");
    const std::string env = "env XDG_DATA_HOME=" + quote((dir / "data").string()) +
                            " XDG_CACHE_HOME=" + quote((dir / "cache").string());
    ASSERT_EQ(runGame({"--headless", "--scene", "1", "--frames", "5"}, dir, env).exitCode, 0);
    EXPECT_FALSE(fs::is_empty(dir / "cache" / "hideandseek" / "navcache"));
    EXPECT_TRUE(fs::exists(dir / "data" / "hideandseek" / "saved.db"));
    EXPECT_FALSE(fs::exists(dir / "data" / "hideandseek" / "navcache"));

    ASSERT_EQ(runGame({"--headless", "--scene", "2", "--frames", "5", "--data-dir",
                       (dir / "own").string()},
                      dir, env)
                  .exitCode,
              0);
    EXPECT_FALSE(fs::is_empty(dir / "own" / "navcache"));
    fs::remove_all(dir);
}

// The player's own configuration file is read unless --config names another.
TEST(PlayerFiles, ThePlayersOwnConfigurationIsReadUnlessAnotherIsNamed) {
    auto dir = scratchDir("player-config");
    fs::create_directories(dir / "home-config" / "hideandseek");
    writeFile(dir / "home-config" / "hideandseek" / "config.toml", "[game]\nfps = \"fast\"\n");
    writeFile(dir / "other.toml", "[game]\nfps = 30\n");
    const std::string env = "env XDG_CONFIG_HOME=" + quote((dir / "home-config").string());
    const std::vector<std::string> run{"--headless", "--frames", "2", "--data-dir",
                                       (dir / "data").string()};
    GameRun own = runGame(run, dir, env);
    EXPECT_EQ(own.exitCode, 2);
    EXPECT_NE(own.err.find("home-config/hideandseek/config.toml"), std::string::npos) << own.err;
    auto named = run;
    named.insert(named.end(), {"--config", (dir / "other.toml").string()});
    EXPECT_EQ(runGame(named, dir, env).exitCode, 0);
    fs::remove_all(dir);
}

// The window opens as the player left it: its size and full screen are kept at exit and used
// at the next start, unless the configuration file sets the window.
TEST(PlayerFiles, TheWindowOpensAsThePlayerLeftIt) {
    auto dir = scratchDir("player-window");
    const fs::path data = dir / "data", kept = data / "window.json";
    const std::string xvfb = "xvfb-run -a -s '-screen 0 1600x900x24'";
    auto windowed = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"--seconds", "0.5",        "--scene",
                                      "1",         "--data-dir", data.string()};
        args.insert(args.end(), more.begin(), more.end());
        return runGame(args, dir, xvfb).exitCode;
    };
    ASSERT_EQ(windowed({}), 0);
    EXPECT_EQ(readFile(kept), R"({"fullscreen":false,"height":720,"width":1280})"
                              "\n");
    writeFile(kept, R"({"fullscreen":false,"height":600,"width":1024})");
    ASSERT_EQ(windowed({}), 0);
    EXPECT_EQ(readFile(kept), R"({"fullscreen":false,"height":600,"width":1024})"
                              "\n")
        << "opened at the kept size, and kept it";
    writeFile(dir / "window.toml", "[window]\nwidth = 800\nheight = 500\n");
    writeFile(kept, R"({"fullscreen":false,"height":600,"width":1024})");
    ASSERT_EQ(windowed({"--config", (dir / "window.toml").string()}), 0);
    EXPECT_EQ(readFile(kept), R"({"fullscreen":false,"height":600,"width":1024})")
        << "a configured window neither uses nor changes what was kept";
    writeFile(kept, "{\"width\": 99999");
    ASSERT_EQ(windowed({}), 0);
    EXPECT_EQ(readFile(kept), R"({"fullscreen":false,"height":720,"width":1280})"
                              "\n")
        << "a damaged file is the configured window";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs::test
