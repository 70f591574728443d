#include "characters/hiding_spot.hpp"

#include <cmath>

#include "platform/physics/colliders.hpp"

namespace hs {

bool standsInside(const BoxCollider& box, Vec3 point) {
    const Transform& t = box.transform();
    const Vec3 local = t.rotation().inverse() * (point - t.position()) - box.center;
    const Vec3 half = box.size * 0.5f;
    // A little room below: the character's feet stand on the volume's floor.
    return std::fabs(local.x) <= half.x && std::fabs(local.z) <= half.z &&
           local.y >= -half.y - 0.2f && local.y <= half.y;
}

}  // namespace hs
