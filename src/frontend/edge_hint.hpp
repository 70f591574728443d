#pragma once
// Which way to turn: a chevron at the left or right edge of the screen while a point lies
// outside the camera's view, nothing while it lies ahead. It tells the side only, never how
// far or exactly where.
#include <optional>
#include <string>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"
#include "platform/scene.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class EdgeHint : public Behaviour {
public:
    Ref<GameObject> left, right;
    // Degrees off the camera's forward, across the ground, that still count as in view.
    float inViewAngle = 35;
    std::optional<Vec3> target;  // empty: no hint

    // After the camera has moved this frame.
    void lateUpdate() override;
    // The chevrons a layout file binds.
    static const ScreenFields& screenFields();

    // -1 left, 0 ahead, 1 right, as seen from `eye` looking along `forward`.
    static int side(Vec3 eye, Vec3 forward, Vec3 point, float inViewAngle);
};

}  // namespace hs
