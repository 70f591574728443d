#pragma once
// The solid parts an obstacle is made of. Collision, navigation and drawing all read the
// same parts, so what blocks a character is what stands in the navigation mesh's way and
// what the player sees.
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/math.hpp"
#include "scenes/scene_layout.hpp"

namespace hs {

struct ObstaclePart {
    enum class Shape { Box, Cylinder, Sphere, Cone };
    Shape shape;
    Vec3 center;  // world
    Vec3 size;    // full extents in the part's own frame (cylinders and cones along y)
    Quat rotation;
    Color color;
    bool solid;    // blocks walking and the camera, and cuts the navigation mesh
    bool foliage;  // layer 8: walked through, seen through
};

std::vector<ObstaclePart> partsOf(const Obstacle& obstacle, const std::string& environment);

// What closes the world: invisible walls at the ground's edges and, before them, cliffs
// around a mainland or a reef around an island.
std::vector<ObstaclePart> boundaryWalls(const SceneLayout& layout);

}  // namespace hs
