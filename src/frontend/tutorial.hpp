#pragma once
// The first match teaches the controls: the game stands still while an arrow points at the
// control to use (movement joystick, camera joystick and, for a hider, the hide button) and
// runs on once it has been used. Completion is saved as "Demo" = 1.
#include <functional>
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"
#include "platform/ui/ui_root.hpp"
#include "platform/ui/widget.hpp"

namespace hs {

// What the tutorial reads of the running match: the match controller's role, match-started
// flag and hide clock (GameManager), unless a test installs its own source.
struct TutorialMatchState {
    int thisGameMode = 0;  // 0 hide, 1 seek
    bool gameStart = false;
    float hideTimer = 0;
};

enum class TutorialArrow { None, Movement, LookAround, HideButton };

class Tutorial : public Behaviour {
public:
    static inline Ref<Tutorial> Instance;
    // Replaces reading GameManager (tests).
    static inline std::function<TutorialMatchState()> matchState;
    // The panel, the arrows and the movement arrow's text (the layout file binds them); the
    // interface and the controls belong to the match's screen and are handed over by the
    // scene's builder.
    static const ScreenFields& screenFields();

    Ref<GameObject> TutorialPanel;
    Ref<GameObject> Arrow_Movement;
    Ref<GameObject> Arrow_LookAround;
    Ref<GameObject> Arrow_HideButton;
    Ref<hs::UIRoot> UIRoot;
    // The movement arrow's text, which reads `hiderMovementText` for a hider; may be empty.
    Ref<Label> movementText;
    std::string hiderMovementText;
    // The controls the arrows point at, drawn while pointed at; may be empty.
    Ref<Widget> movementControl, lookAroundControl, hideButtonControl;
    bool once = false;
    bool UIActivation = false;
    float TimerHideButton = 0;
    bool CanLookAround = false;
    bool Executed = false;
    float timer = 0;

    void awake() override;
    void start() override;
    void update() override;
    void lateUpdate() override;

    // The hide button of the gameplay scene calls this.
    void HideButton_Func();

    // The arrow on screen now; the headless bot answers it.
    TutorialArrow shownArrow() const;

private:
    Sequence TimeStopDelay();
    Sequence SeekModeDelay();
    TutorialMatchState match() const;
    void setInterface(float alpha);
    void showMovementStep();
};

// True when either axis of the named joystick is off centre this frame.
bool joystickUsed(const char* joystick);

}  // namespace hs
