/*
 * Reads a stick's deflection from Input under its joystickName and looks sticks up by that name.
 * Without a running engine the lookup gives null.
 */
#include "platform/ui/joystick.hpp"

#include "platform/engine.hpp"
#include "platform/input.hpp"

namespace hs {

float Joystick::axis(std::string_view axisName) const {
    return Input::joystickAxis(joystickName, axisName);
}

Joystick* Joystick::find(std::string_view name) {
    Joystick* found = nullptr;
    if (!Engine::exists()) return found;
    Engine::current().forEachObject([&](GameObject& object) {
        for (Joystick* j : object.getComponents<Joystick>())
            if (j->joystickName == name) {
                found = j;
                return true;
            }
        return false;
    });
    return found;
}

}  // namespace hs
