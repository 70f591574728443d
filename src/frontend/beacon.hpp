#pragma once
// A place shown in the world: a see-through column of light over it, seen over the trees,
// and an arrow pointing down into it. No collider: nothing walks into it and the camera
// looks through it. Built switched off; whoever shows a place moves and switches it on.
#include <string>

#include "platform/scene.hpp"

namespace hs {

GameObject& buildBeacon(Scene& scene, const std::string& name);

}  // namespace hs
