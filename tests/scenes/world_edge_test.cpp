// Nobody leaves a world: characters pushed outwards all along its boundary stay inside, and
// the camera's line from a character to where it would stand behind it meets the boundary
// before the edge, so the camera never looks past it. Both worlds.
#include <gtest/gtest.h>

#include <cmath>

#include "app_free_runtime.hpp"
#include "characters/layers.hpp"
#include "platform/physics/character_controller.hpp"
#include "scenes/assets.hpp"
#include "scenes/scene_layout.hpp"

namespace hs {
namespace {

struct Push {
    Vec3 from, outward;
};

// Starts 10 m inside the boundary, all along it and at the corners.
std::vector<Push> pushesAlong(const SceneLayout& layout) {
    std::vector<Push> out;
    if (layout.ground.island > 0) {
        const float r = layout.reefRadius() - 10;
        // Off the reef's own spacing, so that pushes meet rocks and the joins between them.
        for (int i = 0; i < 50; ++i) {
            const float a = 2 * kPi * (static_cast<float>(i) + 0.37f) / 50;
            const Vec3 dir{std::sin(a), 0, std::cos(a)};
            out.push_back({dir * r, dir});
        }
        return out;
    }
    const float hw = layout.ground.width / 2 - 10, hd = layout.ground.depth / 2 - 10;
    for (float t = -83; t <= 83; t += 15) {
        out.push_back({{t, 0, hd}, {0, 0, 1}});
        out.push_back({{t, 0, -hd}, {0, 0, -1}});
        out.push_back({{hw, 0, t}, {1, 0, 0}});
        out.push_back({{-hw, 0, t}, {-1, 0, 0}});
    }
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            out.push_back({{sx * hw, 0, sz * hd}, Vec3{sx, 0, sz}.normalized()});
    return out;
}

// How far inside the boundary a point lies (negative: outside).
float insideBy(const SceneLayout& layout, Vec3 p) {
    if (layout.ground.island > 0) return layout.reefRadius() - std::hypot(p.x, p.z);
    return std::min(layout.ground.width / 2 - std::fabs(p.x),
                    layout.ground.depth / 2 - std::fabs(p.z));
}

class WorldEdge : public ::testing::TestWithParam<const char*> {};

TEST_P(WorldEdge, PushedOutwardsEverywhereNobodyCrossesAndTheCameraStaysInside) {
    std::string error;
    auto layout = loadSceneLayout(assetPath(GetParam()), error);
    ASSERT_TRUE(layout) << error;
    test::Runtime rt;
    ASSERT_TRUE(rt.openGameScene(layout->name == "Scene01" ? 1 : 2));

    const std::vector<Push> pushes = pushesAlong(*layout);
    std::vector<CharacterController*> walkers;
    for (const Push& p : pushes) {
        const Vec3 at{p.from.x, layout->groundHeight(p.from.x, p.from.z) + 0.05f, p.from.z};
        GameObject* walker = instantiate("Character01", at);
        ASSERT_NE(walker, nullptr);
        walkers.push_back(walker->getComponent<CharacterController>());
    }
    std::vector<float> ySpeed(pushes.size(), 0);
    for (int step = 0; step < 250; ++step) {  // 5 s at 12 m/s: 60 m against the edge
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            ySpeed[i] = walkers[i]->isGrounded() ? 0 : ySpeed[i] - 20 * 0.02f;
            walkers[i]->move((pushes[i].outward * 12 + Vec3{0, ySpeed[i], 0}) * 0.02f);
        }
        rt.physics.physicsStep(0.02f);
    }

    int atTheEdge = 0;
    for (std::size_t i = 0; i < walkers.size(); ++i) {
        const Vec3 end = walkers[i]->transform().position();
        SCOPED_TRACE(::testing::Message() << "pushed from " << pushes[i].from.x << ", "
                                          << pushes[i].from.z << " to " << end.x << ", " << end.z);
        EXPECT_GT(insideBy(*layout, end), 0) << "walked out of the world";
        EXPECT_GT(end.y, layout->groundHeight(end.x, end.z) - 1) << "fell through";
        if (insideBy(*layout, end) > 6) continue;  // held up by a tree or a rock on the way
        ++atTheEdge;
        // The camera 6 m behind a character facing inwards: its line meets the boundary.
        const Vec3 mark = end + Vec3{0, 1.6f, 0};
        const Vec3 camera = mark + pushes[i].outward * 8 + Vec3{0, 1, 0};
        RaycastHit hit;
        ASSERT_TRUE(Physics::linecast(mark, camera, ~layerBit(kFoliageLayer), &hit))
            << "the camera would stand outside";
        EXPECT_GT(insideBy(*layout, hit.point), 0);
    }
    EXPECT_GE(atTheEdge, static_cast<int>(pushes.size()) * 2 / 3)
        << "too few pushes reached the boundary to show it holds";
}

INSTANTIATE_TEST_SUITE_P(Worlds, WorldEdge,
                         ::testing::Values("scenes/scene01.json", "scenes/scene02.json"));

}  // namespace
}  // namespace hs
