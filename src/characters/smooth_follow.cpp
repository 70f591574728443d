/*
 * Works from the pose left by the last frame: yaw and height close part of their gap, then the
 * camera is placed behind the target.
 */
#include "characters/smooth_follow.hpp"

#include "platform/engine.hpp"

namespace hs {

void SmoothFollow::lateUpdate() {
    if (!target) return;
    const Transform& aim = target->transform();
    const float wantedYaw = aim.eulerAngles().y;
    const float wantedHeight = aim.position().y + height;
    const float dt = Time::deltaTime();
    float yaw = transform().eulerAngles().y;
    // The short way round, so a heading across 0/360 does not spin the camera.
    yaw += deltaAngle(yaw, wantedYaw) * clamp01(rotationDamping * dt);
    const float currentHeight = lerp(transform().position().y, wantedHeight, heightDamping * dt);
    Vec3 position = aim.position() - Quat::euler(0, yaw, 0) * Vec3::forward() * distance;
    position.y = currentHeight;
    transform().setPosition(position);
    // Turning towards the target also stores the eased yaw, which the next frame reads back as its
    // start.
    transform().lookAt(aim.position());
}

}  // namespace hs
