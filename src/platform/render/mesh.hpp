#pragma once
// Triangle meshes shared by drawing and collision (terrain, generated props).
#include <cstdint>
#include <vector>

#include "platform/color.hpp"
#include "platform/math.hpp"

namespace hs {

struct Mesh {
    std::vector<Vec3> vertices;
    std::vector<Color> colors;           // per vertex; empty: the material's base colour
    std::vector<std::uint32_t> indices;  // three per triangle, clockwise seen from outside
};

}  // namespace hs
