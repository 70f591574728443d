/*
 * Checks the quaternion helpers and the seeded random source against known directions, angles and
 * ranges. Rotations are compared by what they do to a vector or by the angle between them, not by
 * their components, because q and -q are the same rotation. The random draws share one generator
 * state, so both random tests seed it before they draw.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/math.hpp"
#include "platform/random.hpp"

namespace hs {
namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, EulerRotationsFollowTheLeftHandedYUpConvention) {
    struct Case {
        Vec3 euler, forward;
    };
    for (const Case& c :
         {Case{{0, 90, 0}, {1, 0, 0}},                                  // yaw right faces +X
          Case{{0, -90, 0}, {-1, 0, 0}}, Case{{90, 0, 0}, {0, -1, 0}},  // positive pitch looks down
          Case{{0, 180, 0}, {0, 0, -1}}, Case{{0, 0, 90}, {0, 0, 1}}})  // roll keeps the forward
        expectNear(Quat::euler(c.euler) * Vec3::forward(), c.forward);
}

TEST(Math, EulerAnglesRoundTrip) {
    for (Vec3 e : {Vec3{10, 20, 30}, Vec3{350, 5, 0}, Vec3{45, 270, 180}, Vec3{0, 359, 0}}) {
        Quat q = Quat::euler(e);
        // Compares rotations and not the angles, because several triples describe one rotation: a
        // yaw of 350 and one of -10 are equal.
        Quat back = Quat::euler(q.eulerAngles());
        EXPECT_LT(angle(q, back), 0.01f) << e.x << "," << e.y << "," << e.z;
    }
}

TEST(Math, LookRotationFacesTheTargetAndSlerpMeetsBothEnds) {
    Vec3 dir = Vec3{3, 0, 4}.normalized();
    Quat q = Quat::lookRotation(dir);
    expectNear(q * Vec3::forward(), dir);
    expectNear(q * Vec3::up(), Vec3::up());
    Quat a = Quat::euler(0, 10, 0), b = Quat::euler(0, 100, 0);
    EXPECT_LT(angle(slerp(a, b, 0), a), 0.01f);
    EXPECT_LT(angle(slerp(a, b, 1), b), 0.01f);
    // a and b are 90 degrees apart, so a step of 30 stops short of b.
    EXPECT_NEAR(angle(rotateTowards(a, b, 30), a), 30, 0.01f);
    // Takes the short way through 0: 350 to 10 is +20, not -340.
    EXPECT_FLOAT_EQ(deltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(deltaAngle(10, 350), -20);
}

TEST(RandomSource, IntegerRangesExcludeTheUpperBoundFloatRangesReachBothEnds) {
    Random::seed(7);
    std::set<int> ints;
    // Starts lo at the top and hi at the bottom of the range, so the first draw can replace both.
    float lo = 3, hi = 2;
    for (int i = 0; i < 200000; ++i) {
        ints.insert(Random::range(0, 4));
        float f = Random::range(2.0f, 3.0f);
        lo = std::min(lo, f);
        hi = std::max(hi, f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 3.0f);
    }
    EXPECT_EQ(ints, (std::set<int>{0, 1, 2, 3}));
    EXPECT_LT(lo, 2.0001f);
    EXPECT_GT(hi, 2.9999f);
    EXPECT_EQ(Random::range(5, 5), 5);  // empty range
    EXPECT_EQ(Random::range(-3, -2), -3);
}

TEST(RandomSource, SameSeedReplaysTheSameSequence) {
    auto draw = [] {
        std::vector<int> v;
        for (int i = 0; i < 20; ++i) v.push_back(Random::range(0, 1000));
        return v;
    };
    Random::seed(42);
    auto first = draw();
    Random::seed(42);
    EXPECT_EQ(draw(), first);
    Random::seed(43);
    EXPECT_NE(draw(), first);
}

}  // namespace
}  // namespace hs
