/*
 * Turns boxes, cylinders and height grids into one indexed triangle list with a surface kind per
 * triangle, and records a vertical prism for obstacle boxes and cylinders. Each shape appends its
 * vertices first, then forms triangles from their indices, with the winding chosen by a wanted
 * outward direction. Data is only appended, so indices handed out earlier stay valid and shapes
 * can be added in any order. A box gets its prism from the hull of its projected corners, a
 * cylinder from its rim points.
 */
#include "platform/navigation/nav_geometry.hpp"

#include <algorithm>
#include <array>

namespace hs {

namespace {

// Convex hull of points in the x-z plane (monotone chain), as x, z pairs.
std::vector<float> hullXZ(std::vector<std::array<float, 2>> pts) {
    // The chain needs points ordered by x, then z. Removing duplicates matters because the eight
    // corners of an upright box project onto four points.
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // Fewer than three distinct points enclose no area; the empty footprint is skipped when the
    // mesh is built.
    if (pts.size() < 3) return {};
    // Twice the signed area of the triangle o, a, b. Zero means the points lie on one line, and
    // popping on zero drops such middle points.
    auto turn = [](const auto& o, const auto& a, const auto& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    std::vector<std::array<float, 2>> hull(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The second pass runs back along the other side. `lower` stops it from popping points of the
    // first chain: for a unit square that chain holds 3 points, so popping needs at least 4.
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The second pass ends on the starting point, so the last entry is a duplicate.
    hull.resize(k - 1);
    std::vector<float> out;
    out.reserve(hull.size() * 2);
    for (auto& p : hull) out.insert(out.end(), {p[0], p[1]});
    return out;
}

}  // namespace

int NavGeometry::addVertex(Vec3 v) {
    vertices.insert(vertices.end(), {v.x, v.y, v.z});
    return vertexCount() - 1;
}

void NavGeometry::addTriangle(int a, int b, int c, NavSurface surface) {
    indices.insert(indices.end(), {a, b, c});
    surfaces.push_back(surface);
}

// The corners must already be in `vertices`. Swapping two of them reverses the normal; a triangle
// without area has a zero normal and keeps the order given.
void NavGeometry::addTriangleFacing(int a, int b, int c, Vec3 outward, NavSurface surface) {
    // Recast takes (b - a) x (c - a) as the face normal.
    Vec3 pa = vertex(a), pb = vertex(b), pc = vertex(c);
    Vec3 e0 = pb - pa, e1 = pc - pa;
    Vec3 n{e0.y * e1.z - e0.z * e1.y, e0.z * e1.x - e0.x * e1.z, e0.x * e1.y - e0.y * e1.x};
    if (dot(n, outward) < 0) std::swap(b, c);
    addTriangle(a, b, c, surface);
}

void NavGeometry::addBox(Vec3 center, Vec3 half, Quat rotation, NavSurface surface) {
    int corner[8];
    std::vector<std::array<float, 2>> footprint;
    float minY = center.y, maxY = center.y;
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the signs for x, y and z: corner 5 (binary 101) is +x, -y, +z.
        Vec3 local{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                   (i & 4) ? half.z : -half.z};
        Vec3 p = center + rotation * local;
        corner[i] = addVertex(p);
        footprint.push_back({p.x, p.z});
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Each face: the axis bit it fixes and whether it is the + side.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // u and v are the bits of the two other axes. Adding u, then v, then dropping u walks
            // round the face without crossing it: the +x face uses corners 1, 3, 7, 5.
            int bit = 1 << axis, u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3);
            int base = side ? bit : 0;
            int q[4] = {corner[base], corner[base | u], corner[base | u | v], corner[base | v]};
            Vec3 normal{axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
            normal = rotation * (side ? normal : -normal);
            addTriangleFacing(q[0], q[1], q[2], normal, surface);
            addTriangleFacing(q[0], q[2], q[3], normal, surface);
        }
    // For a tilted box the prism covers its whole shadow and height range, so it encloses more
    // than the box.
    if (surface == NavSurface::Obstacle) addSolid({hullXZ(std::move(footprint)), minY, maxY});
}

void NavGeometry::addCylinder(Vec3 base, float radius, float height, NavSurface surface,
                              int segments) {
    // Fewer than three sides would enclose no area.
    segments = std::max(segments, 3);
    int bottomCenter = addVertex(base);
    int topCenter = addVertex(base + Vec3{0, height, 0});
    // Rim vertices follow in pairs, bottom then top, so pair i starts at first + 2 * i.
    int first = vertexCount();
    Solid solid{{}, base.y, base.y + height};
    for (int i = 0; i < segments; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        Vec3 rim{base.x + radius * std::cos(a), base.y, base.z + radius * std::sin(a)};
        addVertex(rim);
        addVertex(rim + Vec3{0, height, 0});
        solid.footprint.insert(solid.footprint.end(), {rim.x, rim.z});
    }
    for (int i = 0; i < segments; ++i) {
        int b0 = first + 2 * i, t0 = b0 + 1;
        // The modulo closes the ring: with 12 segments, segment 11 joins back to pair 0.
        int b1 = first + 2 * ((i + 1) % segments), t1 = b1 + 1;
        Vec3 mid = (vertex(b0) + vertex(b1)) * 0.5f;
        Vec3 outward{mid.x - base.x, 0, mid.z - base.z};
        addTriangleFacing(b0, b1, t1, outward, surface);
        addTriangleFacing(b0, t1, t0, outward, surface);
        addTriangleFacing(topCenter, t0, t1, Vec3::up(), surface);
        addTriangleFacing(bottomCenter, b0, b1, -Vec3::up(), surface);
    }
    if (surface == NavSurface::Obstacle) addSolid(std::move(solid));
}

void NavGeometry::addHeightField(Vec3 origin, int cellsX, int cellsZ, float cellSize,
                                 const std::vector<float>& heights,
                                 const std::function<NavSurface(int, int)>& surfaceOf) {
    // A grid has one more corner than cells in each direction. An empty grid or too few heights
    // adds nothing.
    const int stride = cellsX + 1;
    if (cellsX <= 0 || cellsZ <= 0 ||
        heights.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(cellsZ + 1))
        return;
    const int first = vertexCount();
    vertices.reserve(vertices.size() + heights.size() * 3);
    for (int z = 0; z <= cellsZ; ++z)
        for (int x = 0; x <= cellsX; ++x)
            addVertex({origin.x + static_cast<float>(x) * cellSize,
                       origin.y + heights[static_cast<std::size_t>(z * stride + x)],
                       origin.z + static_cast<float>(z) * cellSize});
    indices.reserve(indices.size() + static_cast<std::size_t>(cellsX * cellsZ) * 6);
    surfaces.reserve(surfaces.size() + static_cast<std::size_t>(cellsX * cellsZ) * 2);
    for (int z = 0; z < cellsZ; ++z)
        for (int x = 0; x < cellsX; ++x) {
            // Without a callback the whole grid is walkable.
            NavSurface s = surfaceOf ? surfaceOf(x, z) : NavSurface::Walkable;
            // Neighbouring cells share corners. With 2 cells per row the stride is 3, so cell (1,
            // 1) uses first + 4, 5, 7 and 8.
            int p00 = first + z * stride + x, p10 = p00 + 1;
            int p01 = p00 + stride, p11 = p01 + 1;
            addTriangleFacing(p00, p01, p11, Vec3::up(), s);
            addTriangleFacing(p00, p11, p10, Vec3::up(), s);
        }
}

}  // namespace hs
