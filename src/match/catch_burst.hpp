#pragma once
// What a catch looks and sounds like: the moment the hider is caught (the hider's loss, the
// seeker's boo), a gold burst rises at the caught character with a short stinger. It only
// watches the match controller's outcome; the rules stay there.
#include "platform/behaviour.hpp"

namespace hs {

class CatchBurst : public Behaviour {
public:
    float seconds = 2;  // real time the burst stays

    void update() override;

private:
    bool fired_ = false;
    Ref<GameObject> burst_;
    double endsAt_ = 0;
};

}  // namespace hs
