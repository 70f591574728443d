#pragma once
// Unit solids the scene is drawn from, each filling the box -0.5..0.5 on every axis (the
// cylinder and cone along y, the cone's tip up). Faceted, for the low-poly look, and wound
// clockwise seen from outside.
#include <cstdint>
#include <vector>

#include "platform/math.hpp"

namespace hs {

struct ShapeVertex {
    Vec3 position;
    Vec3 normal;
};

struct ShapeMesh {
    std::vector<ShapeVertex> vertices;
    std::vector<std::uint32_t> indices;
};

ShapeMesh unitBox();
ShapeMesh unitCylinder(int sides);
ShapeMesh unitCone(int sides);
// An icosphere, faceted or (for figures' heads and joints) smooth.
ShapeMesh unitSphere(int subdivisions, bool smooth = false);
// A flat square of cells x cells facing up, for water whose surface the shader moves.
ShapeMesh unitGrid(int cells);

}  // namespace hs
