// The windowed backend's controls: key bindings from the configuration, and how keys,
// pointers and pad sticks become the "Movement" and "CameraMovement" joysticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/desktop/desktop_backend.hpp"
#include "platform/desktop/input_mapper.hpp"
#include "platform/desktop/key_bindings.hpp"

namespace hs {
namespace {

constexpr float kEps = 1e-4f;
// Each component of a diagonal of length 1, about 0.7071.
const float kDiagonal = std::sqrt(0.5f);

void expectNear(UiVec2 got, UiVec2 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, kEps) << what;
    EXPECT_NEAR(got.y, want.y, kEps) << what;
}

// An empty result means the event leaves the focus as it was, so losing the keyboard to another
// window or moving the pointer out changes nothing.
TEST(DesktopFocus, OnlyMinimisingOrHidingTheWindowTakesTheApplicationsFocus) {
    struct Case {
        Uint8 event;
        std::optional<bool> focus;
    } cases[] = {{SDL_WINDOWEVENT_FOCUS_LOST, std::nullopt},
                 {SDL_WINDOWEVENT_FOCUS_GAINED, std::nullopt},
                 {SDL_WINDOWEVENT_LEAVE, std::nullopt},
                 {SDL_WINDOWEVENT_MINIMIZED, false},
                 {SDL_WINDOWEVENT_HIDDEN, false},
                 {SDL_WINDOWEVENT_RESTORED, true},
                 {SDL_WINDOWEVENT_SHOWN, true}};
    for (const Case& c : cases) EXPECT_EQ(applicationFocusAfter(c.event), c.focus) << int(c.event);
}

TEST(DesktopKeyBindings, DefaultsAndRebinding) {
    KeyBindings d = KeyBindings::defaults();
    using Code = InputCode;
    // Wraps a scancode as an input code. The device is part of the code, so a key and a mouse
    // button with the same number stay distinct.
    auto key = [](SDL_Scancode s) { return Code{Code::Device::Key, static_cast<int>(s)}; };
    EXPECT_EQ(d.actionsFor(key(SDL_SCANCODE_W)), std::vector<Action>{Action::MoveUp});
    EXPECT_EQ(d.actionsFor(key(SDL_SCANCODE_UP)), std::vector<Action>{Action::MoveUp});
    EXPECT_EQ(d.actionsFor(key(SDL_SCANCODE_L)), std::vector<Action>{Action::LookRight});
    EXPECT_EQ(d.actionsFor(key(SDL_SCANCODE_ESCAPE)), std::vector<Action>{Action::Back});
    EXPECT_EQ(d.actionsFor(key(SDL_SCANCODE_F11)), std::vector<Action>{Action::Fullscreen});
    EXPECT_EQ(d.actionsFor({Code::Device::Mouse, SDL_BUTTON_LEFT}),
              std::vector<Action>{Action::Fire1});
    EXPECT_EQ(d.actionsFor({Code::Device::Mouse, SDL_BUTTON_RIGHT}),
              std::vector<Action>{Action::Fire2});

    std::string error;
    // Only the actions named in the map are replaced: W no longer moves up, while Down still moves
    // down by default.
    auto b =
        KeyBindings::make({{"move_up", {"Keypad 8", "Space"}}, {"back", {"Backspace"}}}, error);
    ASSERT_TRUE(b) << error;
    EXPECT_TRUE(b->actionsFor(key(SDL_SCANCODE_W)).empty())
        << "a rebound action drops its defaults";
    EXPECT_EQ(b->actionsFor(key(SDL_SCANCODE_KP_8)), std::vector<Action>{Action::MoveUp});
    EXPECT_EQ(b->actionsFor(key(SDL_SCANCODE_SPACE)), std::vector<Action>{Action::MoveUp});
    EXPECT_EQ(b->actionsFor(key(SDL_SCANCODE_BACKSPACE)), std::vector<Action>{Action::Back});
    EXPECT_EQ(b->actionsFor(key(SDL_SCANCODE_DOWN)), std::vector<Action>{Action::MoveDown});

    // One key for two actions does both.
    auto shared = KeyBindings::make({{"fire1", {"Space"}}, {"fire2", {"Space"}}}, error);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->actionsFor(key(SDL_SCANCODE_SPACE)),
              (std::vector<Action>{Action::Fire1, Action::Fire2}));
}

// The message must name the setting and, where there is one, the rejected value. An unknown action
// such as jump must also be answered with a real action name, and an empty key list is refused
// rather than taken as unbinding.
TEST(DesktopKeyBindings, ABadBindingNamesTheSetting) {
    struct Case {
        std::map<std::string, std::vector<std::string>> keys;
        std::vector<std::string> mentions;
    } cases[] = {
        {{{"move_up", {"W", "NoSuchKey"}}}, {"keys.move_up", "\"NoSuchKey\""}},
        {{{"jump", {"Space"}}}, {"keys.jump", "move_up"}},
        {{{"back", {}}}, {"keys.back"}},
        {{{"fire2", {"Mouse4"}}}, {"keys.fire2", "\"Mouse4\""}},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(KeyBindings::make(c.keys, error));
        for (auto& m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << error;
    }
}

// Opposite keys cancel, and two at right angles are shortened: up and right give (1, 1), of length
// 1.41, which becomes (0.71, 0.71) so that diagonals are no faster.
TEST(DesktopInputMapper, KeysMoveAndLookAtMostFullSpeed) {
    struct Case {
        std::vector<Action> held;
        UiVec2 movement, camera;
    } cases[] = {
        {{Action::MoveUp}, {0, 1}, {0, 0}},
        {{Action::MoveLeft}, {-1, 0}, {0, 0}},
        {{Action::MoveUp, Action::MoveRight}, {kDiagonal, kDiagonal}, {0, 0}},
        {{Action::MoveUp, Action::MoveDown}, {0, 0}, {0, 0}},
        {{Action::LookLeft, Action::LookDown}, {0, 0}, {-kDiagonal, -kDiagonal}},
        {{Action::MoveDown, Action::LookRight}, {0, -1}, {1, 0}},
    };
    for (auto& c : cases) {
        // A new mapper for each case, since actions stay held until they are released.
        InputMapper m;
        std::string what;
        for (Action a : c.held) {
            m.setAction(a, true);
            what += std::string(KeyBindings::settingName(a)) + " ";
        }
        expectNear(m.stick(kMovementStick), c.movement, what + "movement");
        expectNear(m.stick(kCameraStick), c.camera, what + "camera");
    }
}

TEST(DesktopInputMapper, OnScreenSticksFollowThePointer) {
    InputMapper m;
    const Rect fixedArea{100, 100, 300, 300};  // centre (200, 200), travel 100
    // The last argument makes the stick fixed, so it measures from the centre of its area: (250 -
    // 200) / 100 = 0.5.
    m.pointerDownOnStick(1, {250, 200}, kMovementStick, fixedArea, true);
    expectNear(m.stick(kMovementStick), {0.5f, 0}, "fixed: from the stick's centre");
    // The pointer is 300 above the centre, three times the travel, yet the stick stays at length 1
    // and remains held.
    m.pointerMove(1, {200, 500});
    expectNear(m.stick(kMovementStick), {0, 1}, "fixed: held at the rim");
    EXPECT_TRUE(m.view(kMovementStick).held);

    // A following stick centres where the touch began, whatever its laid-out area.
    m.pointerDownOnStick(2, {900, 300}, kCameraStick, {640, 0, 1280, 720}, false);
    expectNear(m.stick(kCameraStick), {0, 0}, "following: centred on the touch");
    // The touch began at x = 900, so moving to 855 gives -45 / 90 = -0.5.
    m.pointerMove(2, {855, 300});
    expectNear(m.stick(kCameraStick), {-0.5f, 0}, "following: a thumb's travel of 90");
    expectNear(m.stick(kMovementStick), {0, 1}, "the other finger still holds its stick");

    m.pointerUp(1);
    expectNear(m.stick(kMovementStick), {0, 0}, "let go");
    EXPECT_FALSE(m.view(kMovementStick).held);
    // A new touch on a held stick takes it over.
    m.pointerDownOnStick(3, {900, 400}, kCameraStick, {640, 0, 1280, 720}, false);
    // Lifting the finger that lost the stick must not release it from the one that took over.
    m.pointerUp(2);
    m.pointerMove(3, {900, 445});
    expectNear(m.stick(kCameraStick), {0, 0.5f}, "the newer touch drives the stick");
}

// Dragging gives a speed and not a position: endFrame turns the distance moved since the last
// frame into units a second, and the stick shows it as a share of kDragFullSpeed. The order is
// therefore move, endFrame, then read.
TEST(DesktopInputMapper, DraggingTheRightHalfTurnsWithTheDragSpeed) {
    InputMapper m;
    const float dt = 1.0f / 60;
    m.pointerDownFree(-1, {900, 300});
    m.endFrame(dt);
    expectNear(m.stick(kCameraStick), {0, 0}, "pressed, not moved");
    // 6 units right and 3 down in a sixtieth of a second are 360 and -180 a second.
    m.pointerMove(-1, {906, 297});  // 360 and -180 units a second
    m.endFrame(dt);
    expectNear(m.stick(kCameraStick),
               {360 / InputMapper::kDragFullSpeed, -180 / InputMapper::kDragFullSpeed}, "dragging");
    // A frame without movement has to read zero, or the camera would keep turning under a resting
    // finger.
    m.endFrame(dt);
    expectNear(m.stick(kCameraStick), {0, 0}, "held still");
    // 294 units in one frame is 17640 a second, far over the cap.
    m.pointerMove(-1, {1200, 300});
    m.endFrame(dt);
    EXPECT_NEAR(m.stick(kCameraStick).x, 1, kEps) << "a fast flick turns at full speed, no more";
    m.pointerUp(-1);
    m.endFrame(dt);
    expectNear(m.stick(kCameraStick), {0, 0}, "let go");

    m.pointerDownFree(-1, {300, 300});  // the left half is not a camera drag
    m.pointerMove(-1, {400, 300});
    m.endFrame(dt);
    expectNear(m.stick(kCameraStick), {0, 0}, "left half");
}

TEST(DesktopInputMapper, PadSticksHaveADeadZoneAndAddToTheKeys) {
    struct Case {
        UiVec2 raw, expected;
    } cases[] = {
        {{0.1f, 0.1f}, {0, 0}},
        {{0.6f, 0}, {0.5f, 0}},
        {{0, -1}, {0, -1}},
        {{1, 1}, {kDiagonal, kDiagonal}},
    };
    for (auto& c : cases) {
        InputMapper m;
        m.setPad(c.raw, {});
        expectNear(m.stick(kMovementStick), c.expected, "pad");
    }
    InputMapper m;
    m.setAction(Action::MoveUp, true);
    // The keys' 1 and the pad's -1 are summed, so neither device overrides the other.
    m.setPad({0, -1}, {1, 0});
    expectNear(m.stick(kMovementStick), {0, 0}, "key up and pad down cancel");
    expectNear(m.stick(kCameraStick), {1, 0}, "right pad stick looks");
}

}  // namespace
}  // namespace hs
