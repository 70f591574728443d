#pragma once
// A toast: a short message drawn near the bottom of the screen over every scene, removed
// after its time on real time (it stays while the game is paused). Its layout is the overlay
// "Toast" (OverlayLayouts).
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class Toast : public Behaviour {
public:
    // Shows `text` for `seconds` of real time above whatever scene is active; null when no
    // toast can be built.
    static Toast* show(const std::string& text, float seconds = 3.5f);
    static const ScreenFields& screenFields();

    Ref<Label> message;
    float secondsLeft = 3.5f;
    void update() override;
};

}  // namespace hs
