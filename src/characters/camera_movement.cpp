/*
 * Turns joystick deflection into yaw and pitch, places the camera behind and above its target,
 * pulls it in front of whatever blocks the view and then, unless the walk is diagonal, turns the
 * character to match. The rotation has to be set before the position, because both the offset and
 * the wall correction follow the new view direction. The orbit flag comes from PlayerMovement,
 * which in turn takes its walking directions from the main camera.
 */
#include "characters/camera_movement.hpp"

#include <algorithm>

#include "characters/layers.hpp"
#include "characters/player_movement.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

void CameraMovement::start() {
    offsetComplete = Vec3::forward() * offsetPlayer;
    heightOffset = Vec3::up();
}

void CameraMovement::update() {
    if (!playerMovement) {
        if (GameObject* player = findWithTag("Player"))
            playerMovement = player->getComponent<PlayerMovement>();
        return;
    }
    x = Input::joystickAxis("CameraMovement", "Horizontal") * xSpeed;
    y = Input::joystickAxis("CameraMovement", "Vertical") * ySpeed;
    if (!targetObject) return;
    SmoothLookAt(x, y);
    // Steering diagonally the character faces its walking direction; otherwise the camera's.
    if (Input::joystickAxis("Movement", "Horizontal") != 0 &&
        Input::joystickAxis("Movement", "Vertical") != 0)
        return;
    playerMovement->transform().setRotation(
        Quat::lookRotation(transform().forward(), transform().up()));
}

void CameraMovement::SmoothLookAt(float _x, float _y) {
    // Pitch is accumulated in tY instead of being read back from the transform, so the limit
    // holds: at 39 degrees an input of 3 gives 40.
    tY = std::clamp(tY + _y, -xClampAngle, xClampAngle);
    const Vec3 target = targetObject->transform().position();
    if (playerMovement) {
        float yaw = transform().eulerAngles().y;
        if (playerMovement->orbit) {
            // Walking sideways: swing round the character instead of keeping the heading.
            newRotation = Quat::lookRotation(target - transform().position());
            yaw = newRotation.eulerAngles().y;
        }
        wantedRotation = Quat::euler(tY, yaw + _x, 0);
    }
    transform().setRotation(wantedRotation);
    targetPos = target - transform().rotation() * offsetComplete + heightOffset;
    CompensateForWalls(target + heightOffset, targetPos);
    transform().setPosition(targetPos);
    // The character stays in sight: what stands between it and the camera is drawn see-through.
    if (auto* camera = gameObject().getComponent<Camera>())
        camera->focus = target + heightOffset * 0.5f;
}

void CameraMovement::CompensateForWalls(Vec3 fromObject, Vec3& toTarget) {
    // Foliage never blocks the view.
    const std::uint32_t mask = ~layerBit(kFoliageLayer);
    RaycastHit hit;
    // The caller's position is changed in place. Stepping forward from the hit point moves towards
    // the target, which keeps the camera off the surface it would otherwise touch.
    if (Physics::linecast(fromObject, toTarget, mask, &hit))
        toTarget = hit.point + transform().forward() * wallOffsetDistance;
}

}  // namespace hs
