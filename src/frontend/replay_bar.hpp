#pragma once
// The bar over a replay shown in a window: pause, speed (1x, 2x, 4x), start again, and a free
// camera the viewer flies while the match plays on. It drives the run's loop through its
// controls and never touches the match: its buttons are the viewer's, not the player's.
#include "platform/behaviour.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class FreeCamera;

// What the bar asks of the run's loop.
struct ReplayControls {
    bool paused = false;
    int speed = 1;  // times real time
    bool restart = false;
};

class ReplayBar : public Behaviour {
public:
    static inline ReplayControls controls;

    static const ScreenFields& screenFields();
    Ref<Label> pauseText, speedText, cameraText, clockText;

    ReplayBar();
    void start() override;
    void update() override;

    void TogglePause();
    void NextSpeed();
    void Restart();
    void ToggleFreeCamera();

private:
    Ref<FreeCamera> freeCamera_;
    double startedAt_ = 0;
};

}  // namespace hs
