// A whole offline match simulated headless at 60 fps with the bot in the seek role of the
// jungle (hide clock 10 s, the full seek clock): the wall time of the match, the median
// frame, and the game's own share of a frame beside physics and the crowd update. Physics is
// the physics step plus the casts and character moves game code asks for (the player's mover
// sweeps, the camera's ray).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/runtime.hpp"
#include "bot/match_bot.hpp"
#include "match/game_manager.hpp"
#include "platform/input.hpp"
#include "platform/saved_state.hpp"
#include "scenes/scene_catalog.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Times another system's steps; the engine calls this one in its place.
class Timed final : public hs::EngineSystem {
public:
    explicit Timed(hs::EngineSystem& inner) : inner_(inner) {}
    void physicsStep(float dt) override {
        time([&] { inner_.physicsStep(dt); });
    }
    void frameStep(float dt) override {
        time([&] { inner_.frameStep(dt); });
    }
    void sceneUnloaded() override { inner_.sceneUnloaded(); }
    double takeSeconds() { return std::exchange(seconds_, 0); }

private:
    template <class F>
    void time(F&& f) {
        auto start = Clock::now();
        f();
        seconds_ += std::chrono::duration<double>(Clock::now() - start).count();
    }
    hs::EngineSystem& inner_;
    double seconds_ = 0;
};

void BM_WholeBotMatch(benchmark::State& state) {
    const bool hide = state.range(0) == 1;
    std::vector<double> frames, systems;
    double matchSeconds = 0, simulated = 0;
    for (auto _ : state) {
        hs::ManualClock clock;
        hs::GameRuntime runtime(clock);
        hs::Engine& engine = runtime.engine();
        auto store = hs::SavedState::inMemory();
        engine.setSavedState(store.get());
        std::string error;
        hs::registerGameContent(
            engine, {std::filesystem::temp_directory_path() / "hs-bench-navcache"}, error);
        store->setInt("GameMode", hide ? 0 : 1);
        hs::Input::reset();
        engine.addSceneBuiltHook(
            [](hs::Scene& s) { s.create("Bot").addComponent<hs::MatchBot>(); });
        engine.openScene(1);
        // Time physics and the crowd apart from everything else.
        engine.removeSystem(runtime.physics());
        engine.removeSystem(*hs::Navigation::current());
        Timed physics(runtime.physics()), crowd(*hs::Navigation::current());
        engine.addSystem(physics);
        engine.addSystem(crowd);
        runtime.physics().timeQueries(true);
        hs::GameManager::Instance->hideTimer = 10;
        auto matchStart = Clock::now();
        while (!hs::GameManager::Instance->once || hs::Time::timeScale() > 0) {
            auto start = Clock::now();
            clock.advance(1.0 / 60);
            engine.frame();
            frames.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            systems.push_back(physics.takeSeconds() + crowd.takeSeconds() +
                              runtime.physics().takeQuerySeconds());
            if (frames.size() > 20000) break;
        }
        matchSeconds = std::chrono::duration<double>(Clock::now() - matchStart).count();
        simulated = engine.time().unscaledTime;
        runtime.physics().timeQueries(false);
        engine.removeSystem(physics);
        engine.removeSystem(crowd);
        engine.addSystem(runtime.physics());
        engine.addSystem(*hs::Navigation::current());
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    double totalFrames = 0, totalSystems = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        totalFrames += frames[i], totalSystems += systems[i];
    state.counters["match_wall_s"] = matchSeconds;
    state.counters["faster_than_real_time"] = simulated / matchSeconds;
    state.counters["median_frame_us"] = median(frames) * 1e6;
    state.counters["physics_crowd_us_per_frame"] = totalSystems / frames.size() * 1e6;
    state.counters["game_us_per_frame"] = (totalFrames - totalSystems) / frames.size() * 1e6;
    state.counters["game_share_vs_physics_crowd"] = (totalFrames - totalSystems) / totalSystems;
}
BENCHMARK(BM_WholeBotMatch)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
