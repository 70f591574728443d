#pragma once
// A big mesh (the ground) cut into square pieces across x and z, so that what is out of view
// or wholly fogged is not drawn: llvmpipe pays for every triangle it is given, seen or not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math.hpp"

namespace hs {

struct MeshPiece {
    std::uint32_t first = 0, count = 0;  // a run of the index list
    Vec3 center;                         // the sphere around its vertices
    float radius = 0;
};

// Reorders `indices` (whole triangles into `positions`) so that each piece's triangles are
// one run, pieces row by row, and returns the pieces that hold any. A triangle belongs to the
// piece of its centre. Meshes of at most `trianglesPerPiece` triangles stay one piece.
std::vector<MeshPiece> cutIntoPieces(const std::vector<Vec3>& positions,
                                     std::vector<std::uint32_t>& indices,
                                     std::size_t trianglesPerPiece);

}  // namespace hs
