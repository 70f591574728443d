#include "frontend/tutorial.hpp"

#include "frontend/panels.hpp"
#include "match/game_manager.hpp"
#include "match/saved_keys.hpp"
#include "platform/input.hpp"
#include "platform/saved_state.hpp"
#include "platform/time.hpp"

namespace hs {

namespace {
void freeze() {
    Time::setTimeScale(0);
}
void resume() {
    Time::setTimeScale(1);
}
bool demoDone() {
    return keys::Demo.get() == 1;
}
}  // namespace

bool joystickUsed(const char* joystick) {
    return Input::joystickAxis(joystick, "Horizontal") != 0 ||
           Input::joystickAxis(joystick, "Vertical") != 0;
}

const ScreenFields& Tutorial::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("TutorialPanel", &Tutorial::TutorialPanel);
        f("Arrow_Movement", &Tutorial::Arrow_Movement);
        f("Arrow_LookAround", &Tutorial::Arrow_LookAround);
        f("Arrow_HideButton", &Tutorial::Arrow_HideButton);
        f("movementText", &Tutorial::movementText);
    });
    return fields;
}

void Tutorial::awake() {
    Instance = this;
    handler("HideButton_Func", &Tutorial::HideButton_Func);
}

TutorialMatchState Tutorial::match() const {
    // A supplied matchState function takes precedence over the game manager. With neither, the
    // state keeps its defaults except for gameStart, which is static.
    if (matchState) return matchState();
    TutorialMatchState state;
    if (Ref<GameManager> game = GameManager::Instance) {
        state.thisGameMode = static_cast<int>(game->thisGameMode);
        state.hideTimer = game->hideTimer;
    }
    state.gameStart = GameManager::gameStart;
    return state;
}

void Tutorial::setInterface(float alpha) {
    if (UIRoot) UIRoot->setAlpha(alpha);
}

void Tutorial::showMovementStep() {
    setActive(TutorialPanel, true);
    setActive(Arrow_Movement, true);
    setActive(Arrow_LookAround, false);
    setActive(Arrow_HideButton, false);
}

void Tutorial::start() {
    if (demoDone()) {
        once = true;
        resume();
        setInterface(1);
        setActive(TutorialPanel, false);
        setActive(Arrow_Movement, false);
        setActive(Arrow_LookAround, false);
        setActive(Arrow_HideButton, false);
        return;
    }
    TutorialMatchState m = match();
    if (m.thisGameMode == 1) {
        if (m.gameStart) {
            once = false;
            startSequence(SeekModeDelay());
            // The per-frame step would otherwise schedule the same step a second time.
            Executed = true;
        }
        return;
    }
    once = false;
    startSequence(TimeStopDelay());
    setInterface(0);
    if (movementText && !hiderMovementText.empty()) movementText->text = hiderMovementText;
    showMovementStep();
}

Sequence Tutorial::TimeStopDelay() {
    // Time runs briefly before the freeze, while the movement arrow is already on.
    co_await WaitForSeconds{0.2f};
    freeze();
}

Sequence Tutorial::SeekModeDelay() {
    co_await WaitForSeconds{1};
    showMovementStep();
    freeze();
}

void Tutorial::update() {
    if (demoDone()) return;
    TutorialMatchState m = match();
    const bool seeker = m.thisGameMode == 1;

    // Executed lets this start only one delay, although the condition holds on every later frame.
    if (seeker && m.gameStart && !Executed) {
        once = false;
        startSequence(SeekModeDelay());
        Executed = true;
    }

    if (joystickUsed("Movement")) {
        CanLookAround = true;
        // The interface is restored on the first movement only; doing so each frame would undo the
        // hiding in the look-around step.
        if (!UIActivation) {
            setInterface(1);
            UIActivation = true;
        }
        // This comes before the later steps so that their freeze wins in the same frame: moving
        // cannot release the look-around or hide-button stop.
        resume();
        setActive(Arrow_Movement, false);
    }

    if (!once) {
        bool lookAroundDue = false;
        if (seeker) {
            // The five seconds count only after the first movement.
            if (CanLookAround) timer += Time::deltaTime();
            lookAroundDue = timer >= 5;
        } else {
            // In the other mode the step waits until less than one second of hideTimer is left.
            lookAroundDue = m.hideTimer < 1;
        }
        if (lookAroundDue) {
            setInterface(0);
            setActive(Arrow_LookAround, true);
            freeze();
            // Checked in each frame the step is due, so the freeze lasts until the camera joystick
            // leaves zero.
            if (joystickUsed("CameraMovement")) {
                setInterface(1);
                setActive(Arrow_LookAround, false);
                resume();
                once = true;
                // Mode 1 has no hide-button step, so its tutorial ends here.
                if (seeker) keys::Demo.set(1);
            }
        }
        if (!once) return;
    }

    if (!seeker) {
        // Reached only after the look-around step. From three seconds on, the freeze is repeated
        // each frame until HideButton_Func saves Demo.
        TimerHideButton += Time::deltaTime();
        if (TimerHideButton >= 3) {
            setActive(Arrow_HideButton, true);
            freeze();
        }
    }
}

// After the steps of the frame, so that a control shows from the frame its arrow does.
void Tutorial::lateUpdate() {
    // Read once for all three controls, so at most one arrow's control is lit and the others are
    // cleared.
    const TutorialArrow shown = shownArrow();
    auto light = [&](const Ref<Widget>& control, TutorialArrow arrow) {
        if (control) control->spotlit = shown == arrow;
    };
    light(movementControl, TutorialArrow::Movement);
    light(lookAroundControl, TutorialArrow::LookAround);
    light(hideButtonControl, TutorialArrow::HideButton);
}

void Tutorial::HideButton_Func() {
    setInterface(1);
    setActive(Arrow_HideButton, false);
    resume();
    // Without this the next update would freeze time again, as TimerHideButton stays past its
    // limit.
    keys::Demo.set(1);
}

TutorialArrow Tutorial::shownArrow() const {
    if (!gameObject().activeInHierarchy() || demoDone()) return TutorialArrow::None;
    auto on = [](const Ref<GameObject>& o) { return o && o->activeInHierarchy(); };
    // Later steps are tested first, so if the movement arrow is still on when look-around appears,
    // LookAround is reported.
    if (on(Arrow_HideButton)) return TutorialArrow::HideButton;
    if (on(Arrow_LookAround)) return TutorialArrow::LookAround;
    if (on(Arrow_Movement)) return TutorialArrow::Movement;
    return TutorialArrow::None;
}

}  // namespace hs
