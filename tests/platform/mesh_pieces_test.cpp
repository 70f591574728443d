#include "platform/desktop/mesh_pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace hs {
namespace {

// A flat grid of n x n square cells of 1 m, two triangles each.
struct Grid {
    std::vector<Vec3> positions;
    std::vector<std::uint32_t> indices;
    explicit Grid(int n) {
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
                positions.push_back({static_cast<float>(x), 0.1f * static_cast<float>(x % 3),
                                     static_cast<float>(z)});
        auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (n + 1) + x); };
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                indices.insert(indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z),
                                               at(x, z + 1), at(x + 1, z + 1)});
    }
};

using Triangle = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

std::multiset<Triangle> triangles(const std::vector<std::uint32_t>& idx) {
    std::multiset<Triangle> out;
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3)
        out.insert({idx[i], idx[i + 1], idx[i + 2]});
    return out;
}

TEST(MeshPieces, EveryTriangleLandsInExactlyOnePieceThatBoundsIt) {
    Grid g(40);  // 3,200 triangles
    const auto before = triangles(g.indices);
    auto idx = g.indices;
    const auto pieces = cutIntoPieces(g.positions, idx, 200);
    ASSERT_GE(pieces.size(), 16u);
    EXPECT_EQ(triangles(idx), before);  // same triangles, same winding, none lost or doubled
    std::uint32_t next = 0;
    for (const MeshPiece& p : pieces) {
        EXPECT_EQ(p.first, next);  // pieces are back to back and cover the list
        EXPECT_EQ(p.count % 3, 0u);
        EXPECT_LE(p.count / 3, 400u);
        next = p.first + p.count;
        for (std::uint32_t i = p.first; i < p.first + p.count; ++i)
            EXPECT_LE(distance(g.positions[idx[i]], p.center), p.radius + 1e-4f);
        // A piece is a compact patch, not a strip across the whole grid.
        EXPECT_LT(p.radius, 10.0f);
    }
    EXPECT_EQ(next, idx.size());
}

TEST(MeshPieces, SmallAndEmptyMeshesStayWhole) {
    Grid g(4);
    auto idx = g.indices;
    const auto pieces = cutIntoPieces(g.positions, idx, 512);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].count, g.indices.size());
    EXPECT_EQ(idx, g.indices);

    std::vector<std::uint32_t> none;
    EXPECT_TRUE(cutIntoPieces(g.positions, none, 512).empty());
}

}  // namespace
}  // namespace hs
