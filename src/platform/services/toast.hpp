#pragma once
// A toast: a short message drawn near the bottom of the screen over every scene, removed
// after its time on real time (it stays while the game is paused).
#include <string>

#include "platform/behaviour.hpp"

namespace hs {

class Toast : public Behaviour {
public:
    // Shows `text` for `seconds` of real time above whatever scene is active.
    static Toast* show(const std::string& text, float seconds = 3.5f);

    float secondsLeft = 3.5f;
    void update() override;
};

}  // namespace hs
