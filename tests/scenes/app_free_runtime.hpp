#pragma once
// An engine with physics and navigation on a manual clock, as a run of the game has.
#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/saved_state.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs::test {

struct Runtime {
    ManualClock clock;
    Engine engine{clock};
    PhysicsWorld physics;
    Navigation navigation{engine};
    std::unique_ptr<SavedState> store = SavedState::inMemory();
    Runtime() {
        engine.addSystem(physics);
        engine.setSavedState(store.get());
        store->setInt("Demo", 1);  // no tutorial: it would stop the clock
    }
    ~Runtime() {
        engine.unloadAll();
        engine.removeSystem(physics);
    }
    // The game's scenes and templates, then scene `index` opened; false with a failure noted.
    bool openGameScene(int index) {
        std::string error;
        if (!registerGameContent(engine, {}, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return engine.openScene(index);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(1.0 / 60);
            engine.frame();
        }
    }
};

}  // namespace hs::test
