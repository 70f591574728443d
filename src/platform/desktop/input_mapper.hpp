#pragma once
// Turns keys, pointers (mouse and fingers) and gamepad sticks into the deflection of the two
// named joysticks. Pure logic on canvas coordinates, so it is tested without a window.
//
// "Movement": W A S D / arrows (as bound), the on-screen stick of that name, the left pad
// stick. "CameraMovement": I J K L, the on-screen stick of that name, a drag on the right
// half of the screen that starts on no widget (turning with the drag's speed), the right
// pad stick. Sources add up; the result never leaves the unit circle.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "platform/desktop/key_bindings.hpp"
#include "platform/ui/geometry.hpp"

namespace hs {

inline constexpr const char* kMovementStick = "Movement";
inline constexpr const char* kCameraStick = "CameraMovement";

class InputMapper {
public:
    // Canvas units per second of drag that turn the camera at full speed.
    static constexpr float kDragFullSpeed = 900;
    // Gamepad sticks below this deflection count as centred.
    static constexpr float kPadDeadZone = 0.2f;

    void setAction(Action action, bool held) { held_[static_cast<int>(action)] = held; }
    bool held(Action action) const { return held_[static_cast<int>(action)]; }

    // A pointer (the mouse, or one finger) went down on an on-screen stick laid out at `area`.
    // A fixed stick is centred in its area; a following one centres where the touch began.
    void pointerDownOnStick(int pointer, UiVec2 at, std::string_view stick, const Rect& area,
                            bool fixedInPlace);
    // A pointer went down on no widget: on the right half it drags the camera.
    void pointerDownFree(int pointer, UiVec2 at);
    void pointerMove(int pointer, UiVec2 at);
    void pointerUp(int pointer);
    void releaseAll();

    // Raw pad sticks, -1..1 with y up.
    void setPad(UiVec2 left, UiVec2 right) {
        padLeft_ = deadZone(left);
        padRight_ = deadZone(right);
    }

    // Ends a frame of `dt` seconds: turns the drag since the last call into a turning speed.
    void endFrame(float dt);

    // Combined deflection of "Movement" or "CameraMovement" ({0, 0} for any other name).
    UiVec2 stick(std::string_view name) const;

    // Where an on-screen stick is drawn while a pointer holds it: its centre and the knob's
    // deflection.
    struct StickView {
        bool held = false;
        UiVec2 centre;
        UiVec2 deflection;
        float radius = 0;
    };
    StickView view(std::string_view stickName) const;

    static UiVec2 clampToCircle(UiVec2 v);
    static UiVec2 deadZone(UiVec2 v);

private:
    struct Pointer {
        enum class Role { OnStick, CameraDrag } role;
        std::string stick;
        UiVec2 centre, at, lastAt;
        float radius = 1;
    };
    UiVec2 keyVector(Action up, Action down, Action left, Action right) const;
    UiVec2 touchStick(std::string_view name) const;

    std::array<bool, kActionCount> held_{};
    std::map<int, Pointer> pointers_;
    UiVec2 padLeft_, padRight_;
    UiVec2 dragTurn_;  // CameraMovement from dragging, updated once per frame
};

}  // namespace hs
