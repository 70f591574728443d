#pragma once
// Colours: components 0..1, straight (not premultiplied) alpha.

namespace hs {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    constexpr bool operator==(const Color&) const = default;
};

}  // namespace hs
