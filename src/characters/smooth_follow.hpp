#pragma once
// A damped follow camera: behind its target at a fixed distance, easing into the target's
// heading and towards a height above it.
#include "platform/behaviour.hpp"

namespace hs {

class SmoothFollow : public Behaviour {
public:
    Ref<GameObject> target;
    float distance = 10;
    float height = 5;
    float heightDamping = 2;
    float rotationDamping = 3;

    void lateUpdate() override;
};

}  // namespace hs
