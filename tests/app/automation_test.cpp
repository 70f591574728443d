#include <gtest/gtest.h>

#include <filesystem>

#include "app/automation.hpp"
#include "app/runtime.hpp"
#include "platform/saved_state.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs {
namespace {

// A bot run in the window ends, like a headless one, once its match is decided: what ends
// it is the reporter's word that the match has been decided.
TEST(MatchAutomation, ABotMatchIsReportedDecidedWithOrWithoutAWindow) {
    for (bool headless : {true, false}) {
        ManualClock clock;
        GameRuntime runtime(clock);
        Engine& engine = runtime.engine();
        auto store = SavedState::inMemory();
        engine.setSavedState(store.get());
        store->setInt("Demo", 1);
        std::string error;
        auto cache = std::filesystem::temp_directory_path() / "hs-automation-test-navcache";
        ASSERT_TRUE(registerGameContent(engine, ContentSettings{cache}, error)) << error;
        Options options;
        options.headless = headless;
        options.bot = true;
        options.mode = "seek";
        MatchAutomation automation;
        installMatchAutomation(engine, options, automation);
        engine.openScene(1);
        for (int frame = 0; frame < 60 * 120 && !automation.decided; ++frame) {
            clock.advance(1.0 / 60);
            engine.frame();
        }
        EXPECT_TRUE(automation.decided) << (headless ? "headless" : "windowed");
        engine.unloadAll();
    }
}

}  // namespace
}  // namespace hs
