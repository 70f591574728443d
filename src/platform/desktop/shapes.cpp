/*
 * Builds the triangle meshes of the unit solids from corner positions alone. The faceted shapes
 * pass through flatTriangle, which is given an outward direction and settles both winding and
 * normal from it, so callers may list corners in either order. The cylinder's sides, the smooth
 * sphere and the grid write their indices themselves and have to keep the same winding: the cross
 * product of a triangle's first two edges points outward.
 */
#include "platform/desktop/shapes.hpp"

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace hs {

namespace {

// Adds a flat triangle facing along `outward`, fixing the winding if needed.
void flatTriangle(ShapeMesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
    Vec3 n = cross(b - a, c - a);
    // Swapping two corners reverses the cross product, so the normal is negated rather than worked
    // out again.
    if (dot(n, outward) < 0) std::swap(b, c), n = -n;
    n = n.normalized();
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    // Corners are not shared between triangles, since each needs its own face's normal to look
    // faceted.
    m.vertices.insert(m.vertices.end(), {{a, n}, {b, n}, {c, n}});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// The corners must run around the edge, because the split is along the diagonal from a to c.
void quad(ShapeMesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
    flatTriangle(m, a, b, c, outward);
    flatTriangle(m, a, c, d, outward);
}

Vec3 ring(int i, int sides, float y) {
    // Index `sides` comes back round to index 0, which closes the shape. With 8 sides, i = 2 gives
    // a quarter turn: (0, y, 0.5).
    float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
    return {0.5f * std::cos(a), y, 0.5f * std::sin(a)};
}

}  // namespace

ShapeMesh unitBox() {
    ShapeMesh m;
    for (int axis = 0; axis < 3; ++axis)
        for (float s : {-1.0f, 1.0f}) {
            Vec3 n, u, v;
            if (axis == 0) n = {s, 0, 0}, u = {0, 1, 0}, v = {0, 0, 1};
            if (axis == 1) n = {0, s, 0}, u = {1, 0, 0}, v = {0, 0, 1};
            if (axis == 2) n = {0, 0, s}, u = {1, 0, 0}, v = {0, 1, 0};
            Vec3 c = n * 0.5f;
            u *= 0.5f;
            v *= 0.5f;
            // The corners go around the face centre c. Six faces of two triangles give 36
            // vertices.
            quad(m, c - u - v, c + u - v, c + u + v, c - u + v, n);
        }
    return m;
}

ShapeMesh unitCylinder(int sides) {
    ShapeMesh m;
    // Smooth sides (trunks, posts, limbs), flat caps.
    for (int i = 0; i < sides; ++i) {
        Vec3 a0 = ring(i, sides, -0.5f), a1 = ring(i + 1, sides, -0.5f);
        Vec3 b0 = ring(i, sides, 0.5f), b1 = ring(i + 1, sides, 0.5f);
        Vec3 n0 = Vec3{a0.x, 0, a0.z}.normalized(), n1 = Vec3{a1.x, 0, a1.z}.normalized();
        auto base = static_cast<std::uint32_t>(m.vertices.size());
        // Neighbouring segments repeat the vertices on their common edge but give them the same
        // radial normal, so the shading runs on without a crease.
        m.vertices.insert(m.vertices.end(), {{a0, n0}, {a1, n1}, {b1, n1}, {b0, n0}});
        Vec3 out = (n0 + n1).normalized();
        // Both triangles of the segment lie in one plane, so testing the first against the middle
        // direction settles the winding of both.
        bool flip = dot(cross(a1 - a0, b1 - a0), out) < 0;
        if (flip)
            m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        else
            m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        flatTriangle(m, {0, 0.5f, 0}, b0, b1, Vec3::up());
        flatTriangle(m, {0, -0.5f, 0}, a0, a1, -Vec3::up());
    }
    return m;
}

ShapeMesh unitCone(int sides) {
    ShapeMesh m;
    const Vec3 tip{0, 0.5f, 0};
    for (int i = 0; i < sides; ++i) {
        Vec3 a = ring(i, sides, -0.5f), b = ring(i + 1, sides, -0.5f);
        Vec3 mid = (a + b) * 0.5f;
        // The direction only picks the winding; the normal comes from the triangle. It leans up by
        // half its sideways part, as a slope of radius 0.5 and height 1 does.
        flatTriangle(m, tip, a, b, Vec3{mid.x, 0.25f, mid.z});
        flatTriangle(m, {0, -0.5f, 0}, a, b, -Vec3::up());
    }
    return m;
}

ShapeMesh unitSphere(int subdivisions, bool smooth) {
    // The golden ratio places the 12 corners of a regular icosahedron, which are then pulled onto
    // the unit sphere.
    const float t = (1 + std::sqrt(5.0f)) / 2;
    std::vector<Vec3> v{{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                        {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (Vec3& p : v) p = p.normalized();
    std::vector<std::array<int, 3>> faces{
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    // Each pass cuts a face into four: 20 faces become 80, then 320, while the vertices go from 12
    // to 42 to 162.
    for (int s = 0; s < subdivisions; ++s) {
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            // Two faces meet at an edge and name its ends in opposite order. Sorting the pair lets
            // the second find the first's midpoint, so no vertex is doubled.
            auto key = std::minmax(a, b);
            if (auto it = middle.find(key); it != middle.end()) return it->second;
            v.push_back(((v[a] + v[b]) * 0.5f).normalized());
            return middle[key] = static_cast<int>(v.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (auto& f : faces) {
            int a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        faces = std::move(next);
    }
    ShapeMesh m;
    if (smooth) {
        // On a unit sphere the position is also the normal; only the position is halved to fit the
        // box.
        for (const Vec3& p : v) m.vertices.push_back({p * 0.5f, p});
        for (auto& f : faces) {
            // Clockwise seen from outside, as flatTriangle winds them.
            const bool flip = dot(cross(v[f[1]] - v[f[0]], v[f[2]] - v[f[0]]), v[f[0]]) < 0;
            for (int i : {0, flip ? 2 : 1, flip ? 1 : 2})
                m.indices.push_back(static_cast<std::uint32_t>(f[i]));
        }
        return m;
    }
    for (auto& f : faces) {
        Vec3 a = v[f[0]] * 0.5f, b = v[f[1]] * 0.5f, c = v[f[2]] * 0.5f;
        // The sum of the corners points from the centre out through the face.
        flatTriangle(m, a, b, c, a + b + c);
    }
    return m;
}

ShapeMesh unitGrid(int cells) {
    ShapeMesh m;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            float fx = static_cast<float>(x) / static_cast<float>(cells) - 0.5f;
            float fz = static_cast<float>(z) / static_cast<float>(cells) - 0.5f;
            m.vertices.push_back({{fx, 0, fz}, Vec3::up()});
        }
    // Vertices lie row by row, cells + 1 to a row: with 2 cells, at(1, 2) = 2 * 3 + 1 = 7.
    auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
            m.indices.insert(m.indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z),
                                               at(x, z + 1), at(x + 1, z + 1)});
    return m;
}

}  // namespace hs
