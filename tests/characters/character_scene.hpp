/*
 * Turns a MatchSetup into a running scene: the constructor resets the shared state, openMatch
 * stores the mode and character in saved state, builds the objects and runs one frame, and the
 * test then drives time with step or seconds. Much of the game's state is in static members that
 * outlive a test, so a new static that gameplay changes needs a reset here too. The catalog and
 * the navigation mesh are built once per process and shared between tests. The accessors are meant
 * for use after openMatch.
 */
#pragma once
// A small gameplay scene for the character tests: flat ground with its navigation mesh, the
// main camera, a match controller that creates the player's character from the real templates,
// optionally the opponent's director, and whatever a test adds. Physics steps are 0.02 s and
// every frame is one step.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "characters/camera_movement.hpp"
#include "characters/character_behaviours.hpp"
#include "characters/npc_ai.hpp"
#include "characters/player_movement.hpp"
#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine_fixture.hpp"
#include "platform/input.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/random.hpp"
#include "platform/render/renderers.hpp"
#include "platform/saved_state.hpp"
#include "scenes/assets.hpp"
#include "scenes/character_templates.hpp"
#include "support/scripted_room.hpp"

namespace hs::test {

// Half the side of the square ground, which runs from -60 to 60 in x and z.
constexpr float kGroundHalf = 60;

// Tests fill this with designated initializers, which must follow the order of the fields, so
// moving a field can break their calls.
struct MatchSetup {
    GameManager::gameMode mode = GameManager::gameMode::hide;
    int selectedCharacter = 0;
    Vec3 playerAt{};
    float playerYaw = 0;
    float cameraYaw = 0;
    bool cameraControls = false;  // a CameraMovement on the main camera
    bool spawnPlayer = true;      // the match controller creates the player's character
    bool opponent = false;        // the director and its opponent
    Vec3 opponentAt{};
    std::vector<Vec3> hidingPoints{};
    std::vector<std::string> opponentTemplates{};  // default: the catalog's bodies
    std::function<void(Scene&)> extra{};
};

// Constructed first and destroyed last: the engine may write saved state while it tears down.
struct SavedStateHolder {
    std::unique_ptr<SavedState> saved = SavedState::inMemory();
};

// The order of the bases matters: SavedStateHolder comes before EngineFixture, so the saved state
// is built before that base and destroyed after it.
class CharacterScene : public ::testing::Test, protected SavedStateHolder, public EngineFixture {
protected:
    PhysicsWorld physics;
    Navigation navigation{engine};
    std::shared_ptr<const CharacterCatalog> catalog = sharedCatalog();

    CharacterScene() {
        engine.addSystem(physics);
        engine.setSavedState(saved.get());
        registerCharacterTemplates(engine, catalog, {addPlayerBehaviours, addOpponentBehaviours});
        Input::reset();
        // A fixed seed makes random choices repeat from run to run.
        Random::seed(7);
        MultiplayerClient::setCurrent(nullptr);
        ConnectAndJoinRandom::MultiplayerGame = false;
        GameManager::gameStart = false;
        GameManager::foundNPC = false;
        GameManager::player.reset();
        GameManager::npc_agent.reset();
        NPC_AI::counter = 0;
        NPC_AI::playerInRange = false;
        PlayerMovement::Executed = false;
    }
    ~CharacterScene() override {
        // Unloads the scenes while `physics` and `navigation` still exist. They are members of
        // this class and are destroyed as soon as this body ends, before the base classes.
        engine.unloadAll();
        MultiplayerClient::setCurrent(nullptr);
        ConnectAndJoinRandom::MultiplayerGame = false;
        Input::reset();
    }

    // The static local loads the file on the first call and hands out the same catalog afterwards.
    // If loading fails, the test is marked as failed and an empty catalog is returned, so callers
    // get a valid pointer either way.
    static std::shared_ptr<const CharacterCatalog> sharedCatalog() {
        static std::shared_ptr<const CharacterCatalog> cat = [] {
            std::string error;
            auto loaded = loadCharacterCatalog(assetPath("characters/characters.json"), error);
            EXPECT_TRUE(loaded) << error;
            return std::make_shared<const CharacterCatalog>(loaded ? std::move(*loaded)
                                                                   : CharacterCatalog{});
        }();
        return cat;
    }
    static std::shared_ptr<NavMesh> groundMesh() {
        static std::shared_ptr<NavMesh> mesh = [] {
            NavGeometry g;
            const int cells = static_cast<int>(kGroundHalf);
            // 60 cells of 2 units cover the 120 units of ground. A grid of 60 cells has 61 corners
            // a side, hence the extra one in each factor: 3721 heights, all zero.
            g.addHeightField({-kGroundHalf, 0, -kGroundHalf}, cells, cells, 2.0f,
                             std::vector<float>((cells + 1) * (cells + 1), 0.0f));
            std::string error;
            auto built = NavMesh::build(g, NavBuildSettings{}, error);
            EXPECT_TRUE(built) << error;
            return built;
        }();
        return mesh;
    }

    // Builds and opens the scene, then runs its first frame (every start has run).
    void openMatch(MatchSetup setup) {
        // Mode and character reach the scene through saved state alone, so both are written before
        // it opens.
        saved->setInt("GameMode", static_cast<int>(setup.mode));
        saved->setInt("SelectedCharacter", setup.selectedCharacter);
        open([this, setup](Scene& s) {
            Navigation::current()->setNavMesh(groundMesh());
            GameObject& ground = s.create("Ground");
            const float e = kGroundHalf;
            // Two triangles share the edge between corners 1 and 2 and are wound the same way, so
            // both face the same side.
            ground.addComponent<MeshCollider>().setMesh(
                {{-e, 0, -e}, {-e, 0, e}, {e, 0, -e}, {e, 0, e}}, {0, 1, 2, 2, 1, 3});

            GameObject& camera = s.create("Main Camera");
            camera.tag = "MainCamera";
            // The offset is along the world's z axis and does not turn with cameraYaw, so another
            // yaw changes where the camera looks but not where it stands.
            camera.transform().setPositionAndRotation(setup.playerAt + Vec3{0, 2.5f, -6},
                                                      Quat::euler(0, setup.cameraYaw, 0));
            camera.addComponent<Camera>();

            GameObject& spawn = s.create("PlayerSpawnPoint");
            spawn.transform().setPositionAndRotation(setup.playerAt,
                                                     Quat::euler(0, setup.playerYaw, 0));
            GameObject& controller = s.create("GameManager");
            auto& match = controller.addComponent<GameManager>();
            match.playerCharacters = {"Character01", "Character02", "Character03",
                                      "Character04", "Character05", "Character06"};
            // A null spawn point is how spawnPlayer = false reaches the match controller.
            match.playerSpawnPoint = setup.spawnPlayer ? &spawn : nullptr;
            // Long clocks: the tests decide when the phases change.
            match.hideTimer = 1000;
            match.seekTimer = 1000;

            if (setup.cameraControls) {
                GameObject& mark = s.create("CameraTarget");
                mark.transform().localPosition = setup.playerAt + Vec3{0, 1.5f, 0};
                auto& orbit = camera.addComponent<CameraMovement>();
                orbit.targetObject = mark;
                // The camera tests rely on this clamp and on the wall distance below: their
                // expected pitches are 30 and -30.
                orbit.xClampAngle = 30;
                orbit.wallOffsetDistance = 0.5f;
                match.cameraScript = &orbit;
            }
            if (setup.opponent) {
                GameObject& npcSpawn = s.create("NPCSpawnPoint");
                npcSpawn.transform().localPosition = setup.opponentAt;
                auto& director = s.create("NPC_AI").addComponent<NPC_AI>();
                director.npcSpawnPoint = &npcSpawn;
                director.hidingPoints = setup.hidingPoints;
                director.npc_agents = setup.opponentTemplates;
                // An empty list means the test has no preference, so the names of all catalog
                // opponents are used.
                if (director.npc_agents.empty())
                    for (const CharacterLook& body : catalog->opponents)
                        director.npc_agents.push_back(body.name);
            }
            // Runs last, so a test can find or change what was built above, and still before the
            // first frame.
            if (setup.extra) setup.extra(s);
        });
        step();
    }

    void step(int count = 1) { frames(count, 0.02); }
    // Rounds to the nearest whole step. 0.1 s is 5 steps, and adding 0.5 before the cast keeps a
    // quotient such as 4.9999 from being cut to 4.
    void seconds(float s) { step(static_cast<int>(s / 0.02f + 0.5f)); }

    GameManager& match() { return *GameManager::Instance; }
    // Needs spawnPlayer, since nothing else here creates the character. In the same way director()
    // and opponent() need a setup with `opponent` set.
    GameObject& player() { return *GameManager::player; }
    PlayerMovement& controls() { return *player().getComponent<PlayerMovement>(); }
    NPC_AI& director() { return *findObjectOfType<NPC_AI>(); }
    GameObject& opponent() { return *director().agent; }
    static Animator& anim(GameObject& o) { return *o.getComponent<Animator>(); }
    static Vec3 pos(GameObject& o) { return o.transform().position(); }
    static void place(GameObject& o, Vec3 at) { o.transform().setPosition(at); }
};

// Horizontal distance: the navigation mesh may put a point a little above the ground.
inline float flatDistance(Vec3 a, Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

}  // namespace hs::test
