#pragma once
// Eases its object towards the mark tagged "CameraPoint", a share of the gap each physics step.
#include "platform/behaviour.hpp"

namespace hs {

class Breathe : public Behaviour {
public:
    Vec3 endPos;
    float amplitude = 5;
    float period = 1;  // seconds
    float distance = 0;
    float theta = 0;
    Vec3 moveDir;
    Vec3 heightOffset;
    Ref<GameObject> target;

    void awake() override;
    void fixedUpdate() override;
};

}  // namespace hs
