#pragma once
// Input state for the current frame, fed by the backends (keyboard, mouse, touch, gamepad),
// by automation scripts and by the bot. Keys and buttons are named ("Escape", "W", "Fire1");
// joysticks are named ("Movement", "CameraMovement") with axes "Horizontal" and "Vertical".
#include <string>
#include <string_view>

namespace hs {

class Input {
public:
    // Escape is the back key.
    static bool getKeyDown(std::string_view key);  // went down this frame
    static bool getKey(std::string_view key);      // is held
    static bool getButtonDown(std::string_view button);
    static bool getButton(std::string_view button);
    // -1..1; 0 for an unknown joystick or axis.
    static float joystickAxis(std::string_view joystick, std::string_view axis);

    // Feeding. A key or button set down counts as "down" in the frame it went down.
    static void setKey(std::string_view key, bool held);
    static void tapKey(std::string_view key);  // down this frame, released when it ends
    // Takes the key's going down of this frame for one reader: nobody after it sees it.
    static void consumeKeyDown(std::string_view key);
    static void setButton(std::string_view button, bool held);
    static void setJoystick(std::string_view joystick, float horizontal, float vertical);

    // Called by the engine at the end of every frame.
    static void endFrame();
    static void reset();
};

}  // namespace hs
