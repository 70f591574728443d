// Engine frame overhead: a scene of N objects, each with a behaviour that does nothing.
// The per-behaviour figure divides the whole frame by N, so it includes the frame's fixed
// cost (queue drain, start queue, scheduler, destruction pass).
#include <benchmark/benchmark.h>

#include "platform/engine.hpp"

namespace {

class Idle final : public hs::Behaviour {};

class IdleScene final : public hs::SceneSource {
public:
    explicit IdleScene(int count) : count_(count) {}
    void build(hs::Scene& scene) override {
        for (int i = 0; i < count_; ++i) scene.create("idle").addComponent<Idle>();
    }

private:
    int count_;
};

// An engine on a manual clock with the idle scene of `count` objects open.
struct IdleEngine {
    explicit IdleEngine(int count) {
        engine.addScene(0, "Bench", [count] { return std::make_unique<IdleScene>(count); });
        engine.openScene(0);
    }
    // 1/60 s frames: a physics step in five frames out of six, as in a real run.
    void frame() {
        clock.advance(1.0 / 60);
        engine.frame();
    }
    hs::ManualClock clock;
    hs::Engine engine{clock};
};

void BM_EngineFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    IdleEngine idle(count);
    for (auto _ : state) idle.frame();
    if (count > 0)
        state.counters["ns_per_behaviour"] =
            benchmark::Counter(static_cast<double>(count) * state.iterations(),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineFrame)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A screen that looks each frame for a manager that is not there, in a scene of N objects.
class Absent final : public hs::Behaviour {};

void BM_FindAbsentObjectOfType(benchmark::State& state) {
    IdleEngine idle(static_cast<int>(state.range(0)));
    hs::GameObject& gone = idle.engine.activeScene().create("gone");
    gone.addComponent<Absent>();
    idle.engine.destroy(gone);
    idle.frame();
    for (auto _ : state) benchmark::DoNotOptimize(hs::findObjectOfType<Absent>());
}
BENCHMARK(BM_FindAbsentObjectOfType)->Arg(1000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
