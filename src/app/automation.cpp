#include "app/automation.hpp"

#include "app/match_reporter.hpp"
#include "app/replay_player.hpp"
#include "bot/match_bot.hpp"
#include "match/saved_keys.hpp"
#include "platform/engine.hpp"
#include "platform/saved_state.hpp"

namespace hs {

void installMatchAutomation(Engine& engine, const Options& options, MatchAutomation& state,
                            ReplayPlayer* replay) {
    // The role is saved before any scene loads, as the mode-selection screen would.
    if (!options.mode.empty()) keys::GameMode.set(options.mode == "seek" ? 1 : 0);
    if (!options.headless && !options.bot && !replay) return;
    engine.addSceneBuiltHook([&options, &state, replay](Scene& scene) {
        if (scene.buildIndex() != 1 && scene.buildIndex() != 2) return;
        // Each match is decided afresh: a rematch in the same run waits for its own outcome.
        state.decided = false;
        GameObject& driver = scene.create("Automation");
        // Headless or with the bot, a decided match is reported and ends the run.
        driver.addComponent<MatchReporter>().onDecided = [&state] { state.decided = true; };
        if (options.bot) driver.addComponent<MatchBot>();
        if (replay) {
            replay->beginMatch();
            driver.addComponent<ReplayFeeder>().player = replay;
        }
    });
}

}  // namespace hs
