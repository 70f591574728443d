#pragma once
// Whether a character stands inside a hiding spot's volume (a "HidingSpot" box trigger).
#include "platform/math.hpp"

namespace hs {

class BoxCollider;

// `at` is a point of the character's body: its camera mark, or a metre above its feet.
bool standsInside(const BoxCollider& spot, Vec3 at);

}  // namespace hs
