#include "frontend/free_camera.hpp"

#include <algorithm>

#include "platform/input.hpp"
#include "platform/render/renderers.hpp"
#include "platform/time.hpp"

namespace hs {

void FreeCamera::setOn(bool on) {
    on_ = on;
    auto* camera = gameObject().getComponent<Camera>();
    if (!camera) return;
    if (on) {
        // From where the match's camera stands, so switching over does not jump.
        if (Camera* match = Camera::main(); match && match != camera) {
            transform().setPosition(match->transform().position());
            const Vec3 angles = match->transform().eulerAngles();
            pitch_ = angles.x > 180 ? angles.x - 360 : angles.x;
            yaw_ = angles.y;
            camera->fieldOfView = match->fieldOfView;
        }
    }
    camera->setEnabled(on);
    Camera::setViewerCamera(on ? camera : nullptr);
}

void FreeCamera::update() {
    if (!on_) return;
    const float dt = Time::unscaledDeltaTime();
    yaw_ += Input::viewerAxis("CameraMovement", "Horizontal") * turnRate * dt;
    pitch_ = std::clamp(pitch_ - Input::viewerAxis("CameraMovement", "Vertical") * turnRate * dt,
                        -85.0f, 85.0f);
    transform().setRotation(Quat::euler(pitch_, yaw_, 0));
    const Vec3 move = transform().forward() * Input::viewerAxis("Movement", "Vertical") +
                      transform().right() * Input::viewerAxis("Movement", "Horizontal");
    transform().setPosition(transform().position() + move * (speed * dt));
}

}  // namespace hs
