#pragma once
// The navigation geometry of a gameplay scene: the terrain to walk on and the solid parts
// of every obstacle in the way.
#include "platform/navigation/nav_geometry.hpp"
#include "scenes/scene_layout.hpp"

namespace hs {

NavGeometry navGeometryOf(const SceneLayout& layout);

// Terrain heights on a grid of `cell` metres, (cellsX + 1) * (cellsZ + 1) corners, row by
// row along +z from the corner (-width/2, -depth/2). Shared by the ground's collider and mesh.
struct TerrainGrid {
    int cellsX = 0, cellsZ = 0;
    float cell = 2;
    Vec3 origin;
    std::vector<float> heights;
    Vec3 corner(int ix, int iz) const {
        return {origin.x + ix * cell, heights[iz * (cellsX + 1) + ix], origin.z + iz * cell};
    }
};
TerrainGrid terrainOf(const SceneLayout& layout);

}  // namespace hs
