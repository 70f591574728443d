#pragma once
// The part of a picture's rect its fill amount covers, as triangles: horizontal from the left
// (reversed: from the right), vertical from the bottom (reversed: from the top), radial
// clockwise from twelve o'clock (reversed: counter-clockwise), like a clock running down.
#include <array>
#include <vector>

#include "platform/ui/geometry.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

using Triangle = std::array<UiVec2, 3>;

std::vector<Triangle> fillTriangles(const Rect& r, FillDirection direction, bool reversed,
                                    float amount);

}  // namespace hs
