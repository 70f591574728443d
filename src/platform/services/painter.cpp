/*
 * Rasterises soft-edged shapes into an RGBA image that starts fully transparent. Ellipses, rounded
 * rectangles and triangles each supply a coverage function; fill() samples it at pixel centres
 * over the shape's bounding box and passes the result to blend(), which composites one pixel.
 * Gradients and stamps call blend() directly. Later shapes lie over earlier ones, so drawing order
 * matters, and finish() must come last.
 */
#include "platform/services/painter.hpp"

#include <algorithm>
#include <cmath>

namespace hs {

namespace {
float clamp01f(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
// Signed distance to the segment a-b's line, positive on the left.
float edge(float ax, float ay, float bx, float by, float px, float py) {
    float dx = bx - ax, dy = by - ay;
    float len = std::sqrt(dx * dx + dy * dy);
    // A zero-length edge has no direction, so it yields 0 instead of dividing by zero.
    return len > 0 ? ((px - ax) * dy - (py - ay) * dx) / len : 0;
}
}  // namespace

Painter::Painter(int width, int height) : image_(std::make_shared<Image>()) {
    image_->width = width;
    image_->height = height;
    image_->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
}

// Source-over compositing with colour stored unmultiplied, hence the division by outA. Opaque red
// at k 0.5 over a transparent pixel gives outA 0.5 and keeps red at full strength, with alpha byte
// 128.
void Painter::blend(int x, int y, Color c, float k) {
    if (x < 0 || y < 0 || x >= image_->width || y >= image_->height || k <= 0) return;
    std::uint8_t* p = &image_->rgba[(static_cast<std::size_t>(y) * image_->width + x) * 4];
    const float a = clamp01f(c.a * k);
    const float da = p[3] / 255.0f;
    const float outA = a + da * (1 - a);
    if (outA <= 0) return;
    const float src[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
        float d = p[i] / 255.0f;
        float v = (src[i] * a + d * da * (1 - a)) / outA;
        p[i] = static_cast<std::uint8_t>(std::lround(clamp01f(v) * 255));
    }
    p[3] = static_cast<std::uint8_t>(std::lround(outA * 255));
}

template <class Coverage>
void Painter::fill(float x0, float y0, float x1, float y1, Color c, Coverage coverage) {
    // One extra pixel on each side leaves room for the soft edge; clipping to the image keeps the
    // loop short for shapes that reach outside it.
    const int xa = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    const int ya = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int xb = std::min(image_->width - 1, static_cast<int>(std::ceil(x1)) + 1);
    const int yb = std::min(image_->height - 1, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x)
            blend(x, y, c, coverage(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
}

void Painter::ellipse(float cx, float cy, float rx, float ry, Color c) {
    fill(cx - rx, cy - ry, cx + rx, cy + ry, c, [&](float x, float y) {
        float nx = (x - cx) / rx, ny = (y - cy) / ry;
        // d is 1 on the outline. For a circle of radius 10, a sample 9.5 from the centre gets
        // coverage 1, one at 10 gets 0.5 and one at 10.5 gets 0.
        float d = std::sqrt(nx * nx + ny * ny);
        // Distance to the outline in pixels, roughly, for a one-pixel soft edge.
        return clamp01f((1 - d) * std::min(rx, ry) + 0.5f);
    });
}

void Painter::roundRect(float x0, float y0, float x1, float y1, float radius, Color c) {
    // A radius beyond half the shorter side is cut down: a 100 by 20 box asked for 50 uses 10.
    radius = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
    fill(x0, y0, x1, y1, c, [&](float x, float y) {
        float qx = std::max(std::abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius), 0.0f);
        float qy = std::max(std::abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius), 0.0f);
        // Distance past the rectangle inset by the radius, minus the radius: 0 on the outline,
        // negative inside.
        float outside = std::sqrt(qx * qx + qy * qy) - radius;
        return clamp01f(0.5f - outside);
    });
}

void Painter::triangle(float ax, float ay, float bx, float by, float cx, float cy, Color c) {
    // Wind the corners one way so that "inside" is the same side of every edge.
    if (edge(ax, ay, bx, by, cx, cy) < 0) std::swap(bx, cx), std::swap(by, cy);
    fill(std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}),
         std::max({ay, by, cy}), c, [&](float x, float y) {
             // The nearest edge decides: a sample 0.2 outside it gets coverage 0.3.
             float d = std::min({edge(ax, ay, bx, by, x, y), edge(bx, by, cx, cy, x, y),
                                 edge(cx, cy, ax, ay, x, y)});
             return clamp01f(d + 0.5f);
         });
}

void Painter::verticalGradient(Color top, Color bottom) {
    for (int y = 0; y < image_->height; ++y) {
        // Runs from 0 in the top row to 1 in the bottom one; a single-row image takes the top
        // colour.
        float t = image_->height > 1 ? static_cast<float>(y) / (image_->height - 1) : 0;
        Color c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t};
        for (int x = 0; x < image_->width; ++x) blend(x, y, c, 1);
    }
}

void Painter::stamp(const Image& mask, float cx, float cy, Color c) {
    // Rounded to whole pixels, so the mask is never resampled: width 5 centred at 10 starts at
    // column 8.
    const int left = static_cast<int>(std::lround(cx - mask.width / 2.0f));
    const int top = static_cast<int>(std::lround(cy - mask.height / 2.0f));
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            blend(left + x, top + y, c,
                  mask.rgba[(static_cast<std::size_t>(y) * mask.width + x) * 4 + 3] / 255.0f);
}

// Hands over the image without copying, leaving the painter with none to draw on.
std::shared_ptr<const Image> Painter::finish() {
    return std::move(image_);
}

}  // namespace hs
