#include "characters/hiding_spot.hpp"

#include <cmath>

#include "platform/engine.hpp"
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

bool standsInsideAny(const std::vector<Ref<BoxCollider>>& spots, Vec3 at) {
    for (const Ref<BoxCollider>& spot : spots)
        if (spot && standsInside(*spot, at)) return true;
    return false;
}

std::vector<Ref<BoxCollider>> findHidingSpots() {
    std::vector<Ref<BoxCollider>> spots;
    for (GameObject* spot : findGameObjectsWithTag("HidingSpot"))
        if (auto* box = spot->getComponent<BoxCollider>()) spots.push_back(box);
    return spots;
}

}  // namespace hs
