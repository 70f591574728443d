#pragma once
// Interface layout units. Everything is laid out on a canvas with the origin at the
// bottom-left and y pointing up, at least the reference 1280x720 units and as wide or as tall
// as the window's shape makes it (2400x1080 pixels: 1600x720 units; 1080x2400: 1280x2844),
// so that widgets anchored to an edge or a corner stay there on any screen. The drawing
// backend sets its size from the window and scales it to fill the window.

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

// The reference size.
inline constexpr float kCanvasWidth = 1280;
inline constexpr float kCanvasHeight = 720;
inline constexpr Rect kCanvasRect{0, 0, kCanvasWidth, kCanvasHeight};

// The canvas now: kCanvasRect until the backend (or a layout test) sets another size.
Rect canvasRect();
void setCanvasSize(UiVec2 size);
// The part of the canvas a phone's notch, rounded corners and gesture bar leave clear, as
// insets from each edge in canvas units; the whole canvas until a backend (or a test) sets
// them. Canvases that keep to it (UIRoot::safeArea) lay their widgets out inside it.
struct Insets {
    float left = 0, bottom = 0, right = 0, top = 0;
};
Rect safeAreaRect();
void setSafeAreaInsets(Insets insets);

// The canvas of a window or screen of that many pixels: the reference size, grown in width or
// height to the window's shape.
UiVec2 canvasSizeFor(int pixelWidth, int pixelHeight);

}  // namespace hs
