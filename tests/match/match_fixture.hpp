#pragma once
// A real gameplay scene (the jungle) in a headless engine with physics and navigation, and
// the match controller of that scene. Navigation meshes are cached across tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "match/game_manager.hpp"
#include "platform/input.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/saved_state.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs::test {

class MatchFixture : public ::testing::Test {
protected:
    ManualClock clock;
    Engine engine{clock};
    PhysicsWorld physics;
    Navigation navigation{engine};
    std::unique_ptr<SavedState> store = SavedState::inMemory();

    MatchFixture() {
        engine.addSystem(physics);
        engine.setSavedState(store.get());
        store->setInt("Demo", 1);  // the tutorial is done: it would stop the clock
        Input::reset();
        Time::setTimeScale(1);
        std::string error;
        auto cache = std::filesystem::temp_directory_path() / "hs-match-test-navcache";
        if (!registerGameContent(engine, ContentSettings{cache}, error)) ADD_FAILURE() << error;
    }
    ~MatchFixture() override {
        engine.unloadAll();
        engine.removeSystem(physics);
    }

    // Starts a match in the jungle as `role` ("GameMode" saved first, as the menu would).
    GameManager& play(int role, int scene = 1) {
        store->setInt("GameMode", role);
        engine.openScene(scene);
        return *GameManager::Instance;
    }
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) {
            clock.advance(dt);
            engine.frame();
        }
    }
};

}  // namespace hs::test
