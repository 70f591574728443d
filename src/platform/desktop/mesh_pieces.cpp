/*
 * Sorts a mesh's triangles into a square grid over x and z and rewrites the index list cell by
 * cell. The first pass finds the extent of the triangle centres, the second copies each triangle's
 * indices into the cell of its centre. The cells are then joined again, and each one with content
 * yields a piece with its index run and bounding sphere.
 */
#include "platform/desktop/mesh_pieces.hpp"

#include <algorithm>
#include <cmath>

namespace hs {

std::vector<MeshPiece> cutIntoPieces(const std::vector<Vec3>& positions,
                                     std::vector<std::uint32_t>& indices,
                                     std::size_t trianglesPerPiece) {
    const std::size_t triangles = indices.size() / 3;
    if (triangles == 0) return {};
    auto centre = [&](std::size_t t) {
        return (positions[indices[3 * t]] + positions[indices[3 * t + 1]] +
                positions[indices[3 * t + 2]]) *
               (1.0f / 3);
    };
    float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
    for (std::size_t t = 0; t < triangles; ++t) {
        const Vec3 c = centre(t);
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        z0 = std::min(z0, c.z), z1 = std::max(z1, c.z);
    }
    // 2000 triangles at 512 a piece give sqrt(3.9), about 1.98, rounded up to 2 cells a side, so
    // four cells. The inner max keeps a piece size of 0 from dividing by zero.
    const int side = std::max(
        1, static_cast<int>(std::ceil(
               std::sqrt(static_cast<double>(triangles) /
                         static_cast<double>(std::max<std::size_t>(trianglesPerPiece, 1))))));
    auto cell = [&](float v, float lo, float hi) {
        const float t = hi > lo ? (v - lo) / (hi - lo) : 0;
        // The largest centre gives t = 1 and so index side, one past the end; the clamp puts it in
        // the last cell.
        return std::clamp(static_cast<int>(t * static_cast<float>(side)), 0, side - 1);
    };
    std::vector<std::vector<std::uint32_t>> cells(static_cast<std::size_t>(side * side));
    for (std::size_t t = 0; t < triangles; ++t) {
        const Vec3 c = centre(t);
        auto& into = cells[static_cast<std::size_t>(cell(c.z, z0, z1) * side + cell(c.x, x0, x1))];
        into.insert(into.end(), indices.begin() + static_cast<std::ptrdiff_t>(3 * t),
                    indices.begin() + static_cast<std::ptrdiff_t>(3 * t + 3));
    }
    std::vector<MeshPiece> pieces;
    // Safe to empty here because the cells already hold copies of the indices.
    indices.clear();
    for (const auto& c : cells) {
        if (c.empty()) continue;
        MeshPiece p;
        p.first = static_cast<std::uint32_t>(indices.size());
        p.count = static_cast<std::uint32_t>(c.size());
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (std::uint32_t i : c) {
            const Vec3 v = positions[i];
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        p.center = (lo + hi) * 0.5f;
        // Half the box's diagonal reaches its corners, so the sphere holds every vertex of the
        // piece.
        p.radius = (hi - lo).length() * 0.5f;
        indices.insert(indices.end(), c.begin(), c.end());
        pieces.push_back(p);
    }
    return pieces;
}

}  // namespace hs
