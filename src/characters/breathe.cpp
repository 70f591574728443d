/*
 * Each physics step closes part of the gap to a tagged mark, which is looked up whenever the
 * reference is empty.
 */
#include "characters/breathe.hpp"

#include <cmath>

#include "platform/engine.hpp"

namespace hs {

void Breathe::awake() {
    heightOffset = Vec3::zero();
}

void Breathe::fixedUpdate() {
    if (!target) {
        target = findWithTag("CameraPoint");
        return;
    }
    // A zero period would put the object at infinity.
    if (period <= 0) return;
    endPos = target->transform().position() + heightOffset;
    theta = Time::deltaTime() / period;
    // With the defaults and a 0.02 s step, 5 * sin(0.02) is about 0.1: a tenth of the gap.
    distance = amplitude * std::sin(theta);
    moveDir = endPos - transform().position();
    transform().setPosition(transform().position() + moveDir * distance);
}

}  // namespace hs
