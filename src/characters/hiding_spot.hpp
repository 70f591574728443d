#pragma once
// Whether a character stands inside a hiding spot's volume (a "HidingSpot" box trigger).
#include <vector>

#include "platform/math.hpp"
#include "platform/object.hpp"

namespace hs {

class BoxCollider;

// `at` is a point of the character's body: its camera mark, or a metre above its feet.
bool standsInside(const BoxCollider& spot, Vec3 at);
bool standsInsideAny(const std::vector<Ref<BoxCollider>>& spots, Vec3 at);
// The volumes of the open scene's hiding spots.
std::vector<Ref<BoxCollider>> findHidingSpots();

}  // namespace hs
