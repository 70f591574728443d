#pragma once
// On-screen joystick for touch play. The backend feeds its deflection into Input under
// joystickName; game code reads it here or through Input::joystickAxis directly.
#include <string>
#include <string_view>

#include "platform/ui/widget.hpp"

namespace hs {

class Joystick : public Widget {
public:
    std::string joystickName = "Movement";  // "Movement" or "CameraMovement"
    // True: the stick stays where it is laid out; false: it jumps to where the touch begins.
    bool fixedInPlace = true;

    // -1..1 for "Horizontal" or "Vertical".
    float axis(std::string_view axisName) const;

    // The running engine's joystick of that name, switched off ones included so that game
    // code can switch it on; null when there is none.
    static Joystick* find(std::string_view name);
};

}  // namespace hs
