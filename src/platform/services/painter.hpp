#pragma once
// Draws simple anti-aliased shapes into an RGBA image: how the game makes its pictures
// (portraits, coins, arrows, cards) without shipping image files. Coordinates are pixels
// with the origin at the top-left, as in the image's rows.
#include <memory>

#include "platform/color.hpp"
#include "platform/services/image.hpp"

namespace hs {

class Painter {
public:
    Painter(int width, int height);

    // Ellipse centred at (cx, cy) with radii rx, ry.
    void ellipse(float cx, float cy, float rx, float ry, Color c);
    void circle(float cx, float cy, float r, Color c) { ellipse(cx, cy, r, r, c); }
    // Rectangle with rounded corners of `radius`.
    void roundRect(float x0, float y0, float x1, float y1, float radius, Color c);
    // Filled triangle.
    void triangle(float ax, float ay, float bx, float by, float cx, float cy, Color c);
    // Vertical gradient over the whole image.
    void verticalGradient(Color top, Color bottom);
    // Pastes `stamp` (an alpha mask in its alpha channel) tinted with `c`, centred at (cx, cy).
    void stamp(const Image& mask, float cx, float cy, Color c);

    std::shared_ptr<const Image> finish();

private:
    // Blends `c` at coverage `k` (0..1) into pixel (x, y).
    void blend(int x, int y, Color c, float k);
    template <class Coverage>
    void fill(float x0, float y0, float x1, float y1, Color c, Coverage coverage);

    std::shared_ptr<Image> image_;
};

}  // namespace hs
