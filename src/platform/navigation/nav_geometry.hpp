#pragma once
// What a navigation mesh is built from: a triangle soup in which every triangle is either
// ground to walk on or part of an obstacle, plus the solid volumes of the obstacles that the
// helpers add.
//
// Obstacle triangles (sides and tops alike) never become walkable, so a point inside a rock
// or a hut cannot snap onto its roof. The solid volumes go further: they cut out everything
// inside the obstacle's footprint, including ground under a roof tall enough to stand under,
// which would otherwise be an unreachable island inside every hut.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/math.hpp"

namespace hs {

enum class NavSurface : std::uint8_t { Walkable, Obstacle };

struct NavGeometry {
    // A vertical prism: a convex footprint (x, z pairs, either winding) between two heights.
    struct Solid {
        std::vector<float> footprint;
        float minY = 0;
        float maxY = 0;
    };

    std::vector<float> vertices;       // x, y, z per vertex
    std::vector<int> indices;          // three per triangle
    std::vector<NavSurface> surfaces;  // one per triangle
    std::vector<Solid> solids;

    int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
    int triangleCount() const { return static_cast<int>(surfaces.size()); }
    Vec3 vertex(int i) const { return {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]}; }

    int addVertex(Vec3 v);
    void addTriangle(int a, int b, int c, NavSurface surface);
    // Orders the corners so that the triangle faces `outward` (walkable faces must face up).
    void addTriangleFacing(int a, int b, int c, Vec3 outward, NavSurface surface);

    // A box of the given half extents, turned by `rotation` about its centre. An obstacle box
    // also adds its solid volume.
    void addBox(Vec3 center, Vec3 halfExtents, Quat rotation = Quat::identity(),
                NavSurface surface = NavSurface::Obstacle);
    // An upright cylinder standing on `baseCenter` (a tree trunk, a post).
    void addCylinder(Vec3 baseCenter, float radius, float height,
                     NavSurface surface = NavSurface::Obstacle, int segments = 12);
    // A terrain grid of cellsX by cellsZ square cells starting at `origin`; `heights` holds
    // (cellsX + 1) * (cellsZ + 1) corner heights, row by row along +z, added to origin.y.
    // `surfaceOf(cellX, cellZ)` may flag cells (water, cliffs) as obstacles.
    void addHeightField(Vec3 origin, int cellsX, int cellsZ, float cellSize,
                        const std::vector<float>& heights,
                        const std::function<NavSurface(int, int)>& surfaceOf = {});

    void addSolid(Solid solid) { solids.push_back(std::move(solid)); }
};

}  // namespace hs
