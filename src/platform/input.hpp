#pragma once
// Input state for the current frame, fed by the backends (keyboard, mouse, touch, gamepad),
// by automation scripts and by the bot. Keys and buttons are named ("Escape", "W", "Fire1");
// joysticks are named ("Movement", "CameraMovement") with axes "Horizontal" and "Vertical".
#include <string>
#include <string_view>
#include <vector>

namespace hs {

// One feed of the input state, as a replay keeps it. Stick axes are in steps of
// 1/kStickSteps, the resolution every stick is read at, so a replay feeds the same values.
struct InputEvent {
    enum class Kind { Key, TapKey, Button, Stick, Press };
    Kind kind = Kind::Key;
    std::string name;  // key, button or joystick name; for Press the "Class.handler" pressed
    bool held = false;
    int h = 0, v = 0;  // Stick
};

// Told of every feed while set: the replay recorder.
class InputObserver {
public:
    virtual ~InputObserver() = default;
    virtual void onInput(const InputEvent& event) = 0;
};

// What is held between frames: what a recording starts from.
struct HeldInput {
    std::vector<std::string> keys, buttons;
    struct Stick {
        std::string name;
        int h = 0, v = 0;
    };
    std::vector<Stick> sticks;
};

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
    // A stick set in steps of 1/kStickSteps (what a replay holds).
    static void setJoystickSteps(std::string_view joystick, int horizontal, int vertical);
    static constexpr int kStickSteps = 1024;

    // Replays: every feed is told to the observer (nullptr: none), a button's press too.
    static void setObserver(InputObserver* observer);
    static void notePress(std::string_view handler);
    static bool pressesObserved();
    // While replaying, input fed outside a ReplayFeed scope (the person at the controls) does
    // not reach the match: it drives the viewer, read through the viewer calls; and only
    // buttons marked as viewer controls take presses.
    static void setReplaying(bool replaying);
    static bool replaying();
    static bool feedingReplay();
    struct ReplayFeed {
        ReplayFeed();
        ~ReplayFeed();
        ReplayFeed(const ReplayFeed&) = delete;
        ReplayFeed& operator=(const ReplayFeed&) = delete;
    };
    static float viewerAxis(std::string_view joystick, std::string_view axis);
    static HeldInput held();
    // Restores what was held without counting anything as gone down.
    static void restore(const HeldInput& held);

    // Called by the engine at the end of every frame.
    static void endFrame();
    static void reset();
};

}  // namespace hs
