#include <gtest/gtest.h>

#include "app_free_runtime.hpp"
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
    float ySpeed = 0;
    for (int step = 0; step < 35; ++step) {  // 0.7 s at 12 m/s, with gravity
        ySpeed = mover->isGrounded() ? 0 : ySpeed - 20 * 0.02f;
        mover->move(Vec3{0, ySpeed, 12} * 0.02f);
        rt.physics.physicsStep(0.02f);
    }
    Vec3 end = walker->transform().position();
    EXPECT_GT(end.z - start.z, 8.0f) << "from " << start.z << " to " << end.z;
    EXPECT_TRUE(mover->isGrounded());
}

INSTANTIATE_TEST_SUITE_P(BothScenes, WorldWalk, ::testing::Values(1, 2));

}  // namespace
}  // namespace hs
