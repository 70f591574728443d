// The low-poly figures: whatever the pose, they stand on the ground and keep their size.
#include <gtest/gtest.h>

#include <array>

#include "platform/desktop/figure_pose.hpp"

namespace hs {
namespace {

struct Extent {
    float bottom = 1e9f, top = -1e9f;
};

// The lowest and highest corner of every part's box.
Extent extentOf(const std::vector<FigurePart>& parts) {
    Extent e;
    for (const FigurePart& p : parts)
        for (int i = 0; i < 8; ++i) {
            Vec3 corner{(i & 1 ? 0.5f : -0.5f) * p.size.x, (i & 2 ? 0.5f : -0.5f) * p.size.y,
                        (i & 4 ? 0.5f : -0.5f) * p.size.z};
            float y = (p.center + p.rotation * corner).y;
            e.bottom = std::min(e.bottom, y);
            e.top = std::max(e.top, y);
        }
    return e;
}

FigureMotion settle(FigureCues cues, float seconds) {
    FigureMotion m;
    for (float t = 0; t < seconds; t += 1.0f / 60) {
        m.advance(cues, 1.0f / 60);
        cues.emote = -1;  // a trigger fires once
    }
    return m;
}

TEST(DesktopFigure, EveryPoseStandsOnTheGround) {
    const float height = 1.8f;
    struct Case {
        const char* pose;
        FigureCues cues;
        bool mayLeaveTheGround;  // jumps for joy
    } cases[] = {
        {"idle", {}, false},
        {"walking", {.walking = true}, false},
        {"crouch", {.crouch = true}, false},
        {"sneaking", {.walking = true, .crouch = true}, false},
        {"lose", {.lose = true}, false},
        {"win", {.win = true}, true},
        {"WinMale", {.winMale = true}, true},
        {"wave", {.emote = 0}, false},
        {"dance", {.emote = 1}, true},
    };
    for (auto build :
         {FigureRenderer::Build::Boy, FigureRenderer::Build::Girl, FigureRenderer::Build::Grown})
        for (auto& c : cases)
            for (float seconds : {0.4f, 0.77f, 1.3f}) {  // several points of each cycle
                Extent e = extentOf(poseFigure(build, height, {}, settle(c.cues, seconds)));
                std::string what = std::string(c.pose) + " build " +
                                   std::to_string(static_cast<int>(build)) + " at " +
                                   std::to_string(seconds) + " s";
                EXPECT_GT(e.bottom, -0.03f * height) << what << ": sinks into the ground";
                if (!c.mayLeaveTheGround) EXPECT_LT(e.bottom, 0.03f * height) << what << ": floats";
                EXPECT_LT(e.top, 1.4f * height)
                    << what << ": a limb comes loose";  // hands up reach 1.3
            }
}

TEST(DesktopFigure, StandsAsTallAsItsHeightAndCrouchesLower) {
    for (float height : {1.2f, 1.8f}) {
        Extent standing =
            extentOf(poseFigure(FigureRenderer::Build::Boy, height, {}, settle({}, 1)));
        EXPECT_NEAR(standing.top, height, 0.05f * height);
        Extent crouched = extentOf(
            poseFigure(FigureRenderer::Build::Boy, height, {}, settle({.crouch = true}, 1)));
        EXPECT_LT(crouched.top, 0.8f * height);
    }
}

TEST(DesktopFigure, PosesBlendInRatherThanJump) {
    FigureMotion m = settle({}, 1);
    m.advance({.crouch = true}, 1.0f / 60);
    EXPECT_GT(m.crouch, 0);
    EXPECT_LT(m.crouch, 0.2f);
    m = settle({.crouch = true}, 0.5f);
    EXPECT_EQ(m.crouch, 1);
}

TEST(DesktopFigure, WalkingPutsFeetDownTwiceAStride) {
    FigureMotion m = settle({.walking = true}, 3);
    // About 1.7 strides a second, a footstep each half stride.
    EXPECT_NEAR(m.steps, 3 * 1.7 * 2, 1.5);
    const int before = m.steps;
    m = FigureMotion{};
    m.steps = before;
    for (int i = 0; i < 60; ++i) m.advance({}, 1.0f / 60);
    EXPECT_EQ(m.steps, before) << "standing still takes no steps";
}

}  // namespace
}  // namespace hs
