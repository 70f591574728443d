#pragma once
// A running engine on a manual clock with one scene whose content each test builds.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace hs::test {

class LambdaScene final : public SceneSource {
public:
    explicit LambdaScene(std::function<void(Scene&)> build) : build_(std::move(build)) {}
    void build(Scene& scene) override { build_(scene); }

private:
    std::function<void(Scene&)> build_;
};

struct EngineFixture {
    ManualClock clock;
    Engine engine{clock};

    // Registers scene `index` and opens it when it is the first.
    void scene(int index, std::function<void(Scene&)> build, std::string name = "") {
        engine.addScene(index, name.empty() ? "Scene" + std::to_string(index) : name,
                        [build] { return std::make_unique<LambdaScene>(build); });
    }
    void open(std::function<void(Scene&)> build) {
        scene(0, std::move(build));
        engine.openScene(0);
    }
    void frames(int count, double dt = 1.0 / 60) {
        for (int i = 0; i < count; ++i) {
            clock.advance(dt);
            engine.frame();
        }
    }
};

}  // namespace hs::test
