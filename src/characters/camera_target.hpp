#pragma once
// Follow settings carried by a camera mark; the tutorial's drag panel turns it and sets its
// height.
#include "platform/behaviour.hpp"

namespace hs {

class CameraTarget : public Behaviour {
public:
    float distance = 1;
    float height = 1;
    float rotationDamping = 2;
    float heightDamping = 2;

    Vec3 position() const { return transform().position(); }
    Vec3 eulerAngles() const { return transform().eulerAngles(); }
};

}  // namespace hs
