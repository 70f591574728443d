#include <gtest/gtest.h>

#include "app_free_runtime.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/character_controller.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs {
namespace {

// A character walking across each world keeps its speed over the gentle hills and stays on
// the ground: catches terrain, step and slope settings that would trap or launch it.
class WorldWalk : public ::testing::TestWithParam<int> {};

TEST_P(WorldWalk, CharacterCrossesOpenGroundAtFullSpeed) {
    test::Runtime rt;
    std::string error;
    ASSERT_TRUE(registerGameContent(rt.engine, {}, error)) << error;
    ASSERT_TRUE(rt.engine.openScene(GetParam()));
    GameObject* spawn = find("PlayerSpawnPoint");
    ASSERT_NE(spawn, nullptr);
    GameObject* walker =
        instantiate("Character01", spawn->transform().position() + Vec3{0, 0.05f, 0});
    ASSERT_NE(walker, nullptr);
    auto* mover = walker->getComponent<CharacterController>();
    Vec3 start = walker->transform().position();
    // The way the character faces at the start is open ground.
    const Vec3 ahead = spawn->transform().forward();
    float ySpeed = 0;
    for (int step = 0; step < 35; ++step) {  // 0.7 s at 12 m/s, with gravity
        ySpeed = mover->isGrounded() ? 0 : ySpeed - 20 * 0.02f;
        mover->move((ahead * 12 + Vec3{0, ySpeed, 0}) * 0.02f);
        rt.physics.physicsStep(0.02f);
    }
    // Downhill it may leave the ground for a step; standing, it lands again.
    for (int step = 0; step < 10 && !mover->isGrounded(); ++step) {
        ySpeed -= 20 * 0.02f;
        mover->move(Vec3{0, ySpeed, 0} * 0.02f);
        rt.physics.physicsStep(0.02f);
    }
    Vec3 end = walker->transform().position();
    const float covered = dot(end - start, ahead);
    EXPECT_GT(covered, 8.0f) << "from " << start.x << "," << start.z << " to " << end.x << ","
                             << end.z;
    EXPECT_TRUE(mover->isGrounded());
}

}  // namespace
}  // namespace hs

namespace hs {
namespace {

// The opponent's body, sent to the farthest hiding place, walks there on the real mesh.
TEST_P(WorldWalk, OpponentReachesTheFarthestHidingPlaceInBoundedTime) {
    test::Runtime rt;
    std::string error;
    ASSERT_TRUE(registerGameContent(rt.engine, {}, error)) << error;
    ASSERT_TRUE(rt.engine.openScene(GetParam()));
    Vec3 from = find("NPCSpawnPoint")->transform().position();
    Vec3 goal = from;
    for (GameObject* spot : findGameObjectsWithTag("HidingSpot"))
        if (distance(spot->transform().position(), from) > distance(goal, from))
            goal = spot->transform().position();
    GameObject* body = instantiate("Opponent01", from);
    ASSERT_NE(body, nullptr);
    auto* agent = body->getComponent<NavMeshAgent>();
    rt.frames(1);
    ASSERT_TRUE(agent->setDestination(goal));
    int frames = 0;
    while (distance(body->transform().position(), goal) > agent->stoppingDistance + 0.5f &&
           frames < 60 * 60) {
        rt.frames(1);
        ++frames;
    }
    EXPECT_LT(frames, 60 * 60) << "still " << distance(body->transform().position(), goal)
                               << " m away";
}

}  // namespace
}  // namespace hs

namespace hs {
INSTANTIATE_TEST_SUITE_P(BothScenes, WorldWalk, ::testing::Values(1, 2));
}  // namespace hs
