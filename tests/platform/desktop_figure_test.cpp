// The low-poly figures: whatever the pose, they stand on the ground and keep their size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/desktop/figure_pose.hpp"

namespace hs {
namespace {

// Starts inside out, so the first corner measured replaces both limits. With no parts it stays
// that way.
struct Extent {
    float bottom = 1e9f, top = -1e9f;
};

// The lowest and highest corner of every part's box.
Extent extentOf(const std::vector<FigurePart>& parts) {
    Extent e;
    for (const FigurePart& p : parts)
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i choose the side on x, y and z. For example i = 5 is binary
            // 101: +x, -y, +z, each half the size away from the centre.
            Vec3 corner{(i & 1 ? 0.5f : -0.5f) * p.size.x, (i & 2 ? 0.5f : -0.5f) * p.size.y,
                        (i & 4 ? 0.5f : -0.5f) * p.size.z};
            // The corner is turned about the part's own centre before being moved into place, so
            // tilted limbs are measured by their true reach.
            float y = (p.center + p.rotation * corner).y;
            e.bottom = std::min(e.bottom, y);
            e.top = std::max(e.top, y);
        }
    return e;
}

using P = FigurePose;

// Cues for poses that stay on for as long as they are passed in, several at once if wanted, such
// as walk and crouch for sneaking.
FigureCues holding(std::initializer_list<FigurePose> poses) {
    FigureCues c;
    for (FigurePose p : poses) c.hold(p);
    return c;
}

// Cues for a one-off gesture, which settle passes on for a single frame only.
FigureCues gesture(FigurePose p) {
    FigureCues c;
    c.gesture = p;
    return c;
}

// Plays the motion in steps of a sixtieth of a second, as a running game would, so 0.4 seconds is
// about 24 steps. The cues are taken by value, so clearing the gesture leaves the caller's table
// intact for the next build and time.
FigureMotion settle(FigureCues cues, float seconds) {
    FigureMotion m;
    for (float t = 0; t < seconds; t += 1.0f / 60) {
        m.advance(cues, 1.0f / 60);
        cues.gesture.reset();  // a trigger fires once
    }
    return m;
}

// The limits scale with the height: at 1.8 the lowest corner may sit 0.054 under the ground or,
// for poses that do not jump, 0.054 above it, and nothing may reach 2.52.
TEST(DesktopFigure, EveryPoseStandsOnTheGround) {
    const float height = 1.8f;
    struct Case {
        const char* pose;
        FigureCues cues;
        bool mayLeaveTheGround;  // jumps for joy
    } cases[] = {
        {"idle", {}, false},
        {"walk", holding({P::Walk}), false},
        {"crouch", holding({P::Crouch}), false},
        {"sneaking", holding({P::Walk, P::Crouch}), false},
        {"slump", holding({P::Slump}), false},
        {"cheer", holding({P::Cheer}), true},
        {"fist pump", holding({P::FistPump}), true},
        {"wave", gesture(P::Wave), false},
        {"dance", gesture(P::Dance), true},
        {"dance held", holding({P::Dance}), true},
    };
    for (auto build : {FigureRenderer::Build::Child, FigureRenderer::Build::ChildInDress,
                       FigureRenderer::Build::Adult})
        for (auto& c : cases)
            for (float seconds : {0.4f, 0.77f, 1.3f}) {  // several points of each cycle
                Extent e = extentOf(poseFigure(build, height, {}, settle(c.cues, seconds)));
                std::string what = std::string(c.pose) + " build " +
                                   std::to_string(static_cast<int>(build)) + " at " +
                                   std::to_string(seconds) + " s";
                EXPECT_GT(e.bottom, -0.03f * height) << what << ": sinks into the ground";
                // Jumping poses skip only the floating check; they must still not sink or stretch.
                if (!c.mayLeaveTheGround) {
                    EXPECT_LT(e.bottom, 0.03f * height) << what << ": floats";
                }
                EXPECT_LT(e.top, 1.4f * height)
                    << what << ": a limb comes loose";  // hands up reach 1.3
            }
}

TEST(DesktopFigure, StandsAsTallAsItsHeightAndCrouchesLower) {
    for (float height : {1.2f, 1.8f}) {
        Extent standing =
            extentOf(poseFigure(FigureRenderer::Build::Child, height, {}, settle({}, 1)));
        // At a height of 1.2 the top must fall between 1.14 and 1.26, and crouching must bring it
        // under 0.96.
        EXPECT_NEAR(standing.top, height, 0.05f * height);
        Extent crouched = extentOf(
            poseFigure(FigureRenderer::Build::Child, height, {}, settle(holding({P::Crouch}), 1)));
        EXPECT_LT(crouched.top, 0.8f * height);
    }
}

// After one frame the crouch has begun but stays under a fifth of its weight. Half a second later
// it must equal 1 exactly, so the blend has to land on its end value and not merely approach it.
TEST(DesktopFigure, PosesBlendInRatherThanJump) {
    FigureMotion m = settle({}, 1);
    m.advance(holding({P::Crouch}), 1.0f / 60);
    EXPECT_GT(m.of(P::Crouch), 0);
    EXPECT_LT(m.of(P::Crouch), 0.2f);
    m = settle(holding({P::Crouch}), 0.5f);
    EXPECT_EQ(m.of(P::Crouch), 1);
}

TEST(DesktopFigure, WalkingPutsFeetDownTwiceAStride) {
    // Three seconds give 3 * 1.7 * 2 = 10.2 expected steps; with the tolerance, 9, 10 or 11 pass.
    FigureMotion m = settle(holding({P::Walk}), 3);
    // About 1.7 strides a second, a footstep each half stride.
    EXPECT_NEAR(m.steps, 3 * 1.7 * 2, 1.5);
    const int before = m.steps;
    // A new motion drops the walk still blended in, and only the step count is carried over, so
    // any change comes from standing still.
    m = FigureMotion{};
    m.steps = before;
    for (int i = 0; i < 60; ++i) m.advance({}, 1.0f / 60);
    EXPECT_EQ(m.steps, before) << "standing still takes no steps";
}

// A skin's styles show: every hair style is its own set of hair-coloured parts, none taller
// than a hand's breadth over the head, and long sleeves dress the forearms in the shirt.
TEST(DesktopFigure, SkinsChangeTheHairAndTheSleeves) {
    // The hair, shirt and skin colours all differ, because the parts are told apart by colour
    // alone.
    const Color hair{0.3f, 0.2f, 0.1f, 1}, shirt{0.1f, 0.5f, 0.9f, 1};
    auto look = [&](const char* hairStyle, const char* sleeves) {
        Material m;
        m.colors = {{"hair", hair}, {"shirt", shirt}, {"skin", {0.9f, 0.7f, 0.5f, 1}}};
        m.styles = {{"hair", hairStyle}, {"sleeves", sleeves}};
        return poseFigure(FigureRenderer::Build::Child, 1.75f, m, settle({}, 1));
    };
    // Collects the position and size of each part in exactly the given colour, alpha aside. Arrays
    // are used because they compare with ==, which lets std::count below match a whole hairstyle
    // against the earlier ones.
    auto coloured = [](const std::vector<FigurePart>& parts, Color c) {
        std::vector<std::array<float, 6>> out;
        for (const FigurePart& p : parts)
            if (p.color.r == c.r && p.color.g == c.g && p.color.b == c.b)
                out.push_back({p.center.x, p.center.y, p.center.z, p.size.x, p.size.y, p.size.z});
        return out;
    };
    std::vector<std::vector<std::array<float, 6>>> seen;
    for (const char* style : {"short", "spiky", "crop", "long", "bun", "ponytail", "cap"}) {
        SCOPED_TRACE(style);
        const auto parts = look(style, "short");
        const auto hairParts = coloured(parts, hair);
        // Two styles count as the same only if all their hair parts agree in order, place and
        // size.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), hairParts), 0) << "looks like another";
        seen.push_back(hairParts);
        EXPECT_LT(extentOf(parts).top, 1.75f * 1.06f);
    }
    const auto shortSleeves = look("short", "short"), longSleeves = look("short", "long");
    // Long sleeves recolour parts that are already there: the total stays equal while the shirt
    // gains four, two for each arm.
    EXPECT_EQ(longSleeves.size(), shortSleeves.size());
    EXPECT_EQ(coloured(longSleeves, shirt).size(), coloured(shortSleeves, shirt).size() + 4)
        << "both elbows and forearms";
}

}  // namespace
}  // namespace hs
