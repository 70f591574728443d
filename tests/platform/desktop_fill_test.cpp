// How much of a picture its fill amount covers, and from which end.
#include <gtest/gtest.h>

#include "platform/desktop/picture_fill.hpp"

namespace hs {
namespace {

// Adds up half the absolute cross product of two edges of each triangle. The absolute value makes
// winding irrelevant, but overlapping triangles would count twice, so an exact total also shows
// that they do not overlap.
float area(const std::vector<Triangle>& ts) {
    float a = 0;
    for (auto& t : ts)
        a += std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) -
                       (t[2].x - t[0].x) * (t[1].y - t[0].y)) /
             2;
    return a;
}

// Averages the triangles' midpoints, each weighted by its area, so the result does not depend on
// how the shape was cut up. Without any area it returns a default point instead of dividing by
// zero.
UiVec2 centroid(const std::vector<Triangle>& ts) {
    UiVec2 sum;
    float total = 0;
    for (auto& t : ts) {
        float a = std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) -
                            (t[2].x - t[0].x) * (t[1].y - t[0].y)) /
                  2;
        sum = sum + (t[0] + t[1] + t[2]) * (a / 3);
        total += a;
    }
    return total > 0 ? sum * (1 / total) : UiVec2{};
}

TEST(DesktopPictureFill, CoversItsAmountFromTheRightEnd) {
    const Rect r{100, 100, 300, 200};  // 200 x 100, centre (200, 150)
    using D = FillDirection;
    // A case with an empty centre skips the centre check. Zero can stand for that because the
    // rectangle starts at x = 100. As an example of a checked one, a quarter filled from the left
    // covers x 100 to 150, centred on 125; reversed it covers 250 to 300, centred on 275.
    struct Case {
        D direction;
        bool reversed;
        float amount;
        UiVec2 centre;  // of the covered part
    } cases[] = {
        {D::Horizontal, false, 0.25f, {125, 150}},
        {D::Horizontal, true, 0.25f, {275, 150}},
        {D::Vertical, false, 0.5f, {200, 125}},
        {D::Vertical, true, 0.5f, {200, 175}},
        {D::Radial, false, 0.5f, {250, 150}},
        {D::Radial, true, 0.5f, {150, 150}},
        {D::Radial, false, 0.25f, {}},
        {D::Radial, false, 0.8f, {}},
        {D::Radial, true, 0.6f, {}},
        {D::Horizontal, false, 1, {200, 150}},
        {D::Radial, false, 1, {200, 150}},
    };
    for (auto& c : cases) {
        auto ts = fillTriangles(r, c.direction, c.reversed, c.amount);
        std::string what = "direction " + std::to_string(static_cast<int>(c.direction)) +
                           (c.reversed ? " reversed " : " ") + std::to_string(c.amount);
        // A radial fill sweeps equal angles, not equal areas, except by halves and wholes.
        bool exactArea = c.direction != D::Radial || c.amount == 0.5f || c.amount == 1;
        if (exactArea) {
            EXPECT_NEAR(area(ts), c.amount * 20000, 1) << what;
        }
        if (c.centre.x != 0) {
            EXPECT_NEAR(centroid(ts).x, c.centre.x, 0.5f) << what;
            EXPECT_NEAR(centroid(ts).y, c.centre.y, 0.5f) << what;
        }
        for (auto& t : ts)
            for (UiVec2 p : t) {
                // The small slack allows for rounding where a sweep line meets the edge.
                EXPECT_GE(p.x, r.xMin - 1e-3f) << what;
                EXPECT_LE(p.x, r.xMax + 1e-3f) << what;
                EXPECT_GE(p.y, r.yMin - 1e-3f) << what;
                EXPECT_LE(p.y, r.yMax + 1e-3f) << what;
            }
    }
    EXPECT_TRUE(fillTriangles(r, D::Radial, false, 0).empty());
}

TEST(DesktopPictureFill, RadialFillGrowsSteadilyAndStartsAtTwelve) {
    const Rect square{0, 0, 100, 100};
    float last = 0;
    for (int i = 1; i <= 20; ++i) {
        float a = area(fillTriangles(square, FillDirection::Radial, false, i / 20.0f));
        // Each step of a twentieth must add area, which catches a sweep that stalls or jumps back
        // at a corner.
        EXPECT_GT(a, last) << i;
        last = a;
    }
    // An eighth of a clockwise square fill is the triangle right of twelve o'clock.
    auto eighth = fillTriangles(square, FillDirection::Radial, false, 0.125f);
    // The triangle runs from the centre (50, 50) to (50, 100) and the corner (100, 100): 50 * 50 /
    // 2 = 1250.
    EXPECT_NEAR(area(eighth), 1250, 1);
    EXPECT_GT(centroid(eighth).x, 50);
    EXPECT_GT(centroid(eighth).y, 50);
    auto back = fillTriangles(square, FillDirection::Radial, true, 0.125f);
    EXPECT_LT(centroid(back).x, 50);
}

}  // namespace
}  // namespace hs
