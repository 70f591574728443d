#pragma once
// The viewer's own camera over a replay: it starts where the match's camera is, and the
// viewer flies it (movement keys or stick) and turns it (camera keys, mouse or stick). Only
// the screen shows it; the match goes on steering by its own camera.
#include "platform/behaviour.hpp"

namespace hs {

class FreeCamera : public Behaviour {
public:
    float speed = 8;      // metres a second at full deflection
    float turnRate = 90;  // degrees a second

    void setOn(bool on);
    bool on() const { return on_; }
    void update() override;

private:
    bool on_ = false;
    float yaw_ = 0, pitch_ = 0;
};

}  // namespace hs
