#include "scenes/world_navigation.hpp"

#include "scenes/obstacle_parts.hpp"

namespace hs {

// Cell counts round up, so the grid covers the whole ground and may reach past it: a width of 101
// with 2 m cells gives 51 cells, from -51 to 51.
TerrainGrid terrainOf(const SceneLayout& layout) {
    TerrainGrid t;
    t.cellsX = static_cast<int>(std::ceil(layout.ground.width / t.cell));
    t.cellsZ = static_cast<int>(std::ceil(layout.ground.depth / t.cell));
    t.origin = {-t.cellsX * t.cell / 2, 0, -t.cellsZ * t.cell / 2};
    t.heights.reserve(static_cast<std::size_t>((t.cellsX + 1) * (t.cellsZ + 1)));
    for (int iz = 0; iz <= t.cellsZ; ++iz)
        for (int ix = 0; ix <= t.cellsX; ++ix)
            t.heights.push_back(
                layout.groundHeight(t.origin.x + ix * t.cell, t.origin.z + iz * t.cell));
    return t;
}

NavGeometry navGeometryOf(const SceneLayout& layout) {
    NavGeometry nav;
    TerrainGrid t = terrainOf(layout);
    nav.addHeightField(t.origin, t.cellsX, t.cellsZ, t.cell, t.heights);
    auto add = [&](const ObstaclePart& p) {
        if (!p.solid) return;
        switch (p.shape) {
            case ObstaclePart::Shape::Box:
                nav.addBox(p.center, p.size * 0.5f, p.rotation);
                break;
            case ObstaclePart::Shape::Sphere:
                // A rock: its collider is the box inside the drawn ellipsoid.
                nav.addBox(p.center, p.size * 0.4f, p.rotation);
                break;
            case ObstaclePart::Shape::Cylinder:
                if (p.rotation == Quat::identity())
                    nav.addCylinder(p.center - Vec3{0, p.size.y / 2, 0}, p.size.x / 2, p.size.y);
                else
                    nav.addBox(p.center, p.size * 0.5f, p.rotation);
                break;
            case ObstaclePart::Shape::Cone:
                break;  // roofs are above everyone's head
        }
    };
    for (const Obstacle& o : layout.obstacles)
        for (const ObstaclePart& p : partsOf(o, layout.environment)) add(p);
    for (const ObstaclePart& p : boundaryWalls(layout)) add(p);
    return nav;
}

}  // namespace hs
