#pragma once
// Interface layout units. Everything is laid out on a reference canvas of 1280x720 units with
// the origin at the bottom-left and y pointing up; the drawing backend scales it to the window.

namespace hs {

struct UiVec2 {
    float x = 0, y = 0;

    constexpr UiVec2 operator+(UiVec2 o) const { return {x + o.x, y + o.y}; }
    constexpr UiVec2 operator-(UiVec2 o) const { return {x - o.x, y - o.y}; }
    constexpr UiVec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const UiVec2&) const = default;
};

struct Rect {
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;

    constexpr float width() const { return xMax - xMin; }
    constexpr float height() const { return yMax - yMin; }
    constexpr bool operator==(const Rect&) const = default;
};

constexpr bool contains(const Rect& r, UiVec2 p) {
    return p.x >= r.xMin && p.x < r.xMax && p.y >= r.yMin && p.y < r.yMax;
}

inline constexpr float kCanvasWidth = 1280;
inline constexpr float kCanvasHeight = 720;
inline constexpr Rect kCanvasRect{0, 0, kCanvasWidth, kCanvasHeight};

}  // namespace hs
