#pragma once
// Help for a seeker near the hider, without giving the place away: inside the range where the
// distance meter is hidden, a chevron at the screen's edge says for a moment which way to
// turn when the seeker looks away from the hider. When the seek clock runs out, a beacon
// stands over the hider to show where it was.
#include "platform/behaviour.hpp"

namespace hs {

class EdgeHint;

class SeekerCue : public Behaviour {
public:
    Ref<EdgeHint> hint;      // the EdgeHint on this object unless set
    Ref<GameObject> beacon;  // a scene object, placed over the hider at a lost seek
    float range = 60;        // metres
    float showFor = 2;       // seconds a hint stays ...
    float restFor = 4;       // ... and seconds before the next may come

    void start() override;
    void update() override;

private:
    double hintUntil_ = -1, nextHint_ = 0;
    bool revealed_ = false;
};

}  // namespace hs
