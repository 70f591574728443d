#pragma once
// Everything one run of the game owns, torn down in a safe order: every scene is unloaded
// (its colliders and agents leave their systems) before physics and navigation go.
#include <memory>

#include "platform/engine.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_world.hpp"

namespace hs {

class GameRuntime {
public:
    explicit GameRuntime(Clock& clock) : engine_(clock) { engine_.addSystem(physics_); }
    ~GameRuntime() {
        engine_.unloadAll();
        engine_.removeSystem(physics_);
    }
    GameRuntime(const GameRuntime&) = delete;
    GameRuntime& operator=(const GameRuntime&) = delete;

    Engine& engine() { return engine_; }
    PhysicsWorld& physics() { return physics_; }

private:
    Engine engine_;
    PhysicsWorld physics_;
    Navigation navigation_{engine_};
};

}  // namespace hs
