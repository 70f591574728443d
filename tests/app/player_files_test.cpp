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

}  // namespace
}  // namespace hs::test
