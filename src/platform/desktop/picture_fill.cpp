/*
 * Builds the triangles that cover the filled part of a rectangle. The amount is clamped to 0..1
 * first, and nothing is returned for an empty fill. Straight fills become one quad of two
 * triangles, while a radial fill becomes a fan around the centre whose outer points lie on the
 * rectangle's edge.
 */
#include "platform/desktop/picture_fill.hpp"

#include <algorithm>
#include <cmath>

namespace hs {

namespace {

void quad(std::vector<Triangle>& out, float x0, float y0, float x1, float y1) {
    // An empty or inverted box adds nothing, so a rectangle without width yields no triangles for
    // a straight fill.
    if (x1 <= x0 || y1 <= y0) return;
    out.push_back({UiVec2{x0, y0}, UiVec2{x1, y0}, UiVec2{x1, y1}});
    out.push_back({UiVec2{x0, y0}, UiVec2{x1, y1}, UiVec2{x0, y1}});
}

// Where a ray from the centre at `angle` (clockwise from up) leaves the box.
UiVec2 onBox(UiVec2 centre, float hw, float hh, float angle) {
    float dx = std::sin(angle), dy = std::cos(angle);
    // The nearer of the two edge crossings is where the ray leaves. A ray almost parallel to an
    // edge pair gets a huge distance for it, which avoids dividing by zero.
    float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e9f,
                       std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e9f);
    return {centre.x + dx * t, centre.y + dy * t};
}

}  // namespace

std::vector<Triangle> fillTriangles(const Rect& r, FillDirection direction, bool reversed,
                                    float amount) {
    std::vector<Triangle> out;
    const float fill = clamp01(amount);
    if (fill <= 0) return out;
    switch (direction) {
        case FillDirection::Horizontal: {
            float w = r.width() * fill;
            reversed ? quad(out, r.xMax - w, r.yMin, r.xMax, r.yMax)
                     : quad(out, r.xMin, r.yMin, r.xMin + w, r.yMax);
            break;
        }
        case FillDirection::Vertical: {
            float h = r.height() * fill;
            reversed ? quad(out, r.xMin, r.yMax - h, r.xMax, r.yMax)
                     : quad(out, r.xMin, r.yMin, r.xMax, r.yMin + h);
            break;
        }
        case FillDirection::Radial: {
            if (fill >= 1) {
                quad(out, r.xMin, r.yMin, r.xMax, r.yMax);
                break;
            }
            const UiVec2 centre{(r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2};
            const float hw = r.width() / 2, hh = r.height() / 2;
            const float end = fill * 2 * kPi * (reversed ? -1.0f : 1.0f);
            // Every corner swept is a vertex, so the covered area is exact.
            std::vector<float> angles{0};
            // On a square the corners lie at 45, 135, 225 and 315 degrees. A quarter fill ends at
            // 90, passes just the first and gives two triangles; reversed, the corners become -315
            // to -45.
            for (int k = 0; k < 4; ++k) {
                float corner = std::atan2(hw, hh) + static_cast<float>(k) * kPi / 2;
                if (k % 2) corner = static_cast<float>(k + 1) * kPi / 2 - std::atan2(hw, hh);
                float a = reversed ? corner - 2 * kPi : corner;
                if (reversed ? a > end : a < end) angles.push_back(a);
            }
            angles.push_back(end);
            // The angles must follow the sweep, since each neighbouring pair becomes one triangle
            // of the fan.
            std::sort(angles.begin(), angles.end(),
                      [&](float a, float b) { return reversed ? a > b : a < b; });
            for (std::size_t i = 1; i < angles.size(); ++i)
                out.push_back({centre, onBox(centre, hw, hh, angles[i - 1]),
                               onBox(centre, hw, hh, angles[i])});
            break;
        }
    }
    return out;
}

}  // namespace hs
