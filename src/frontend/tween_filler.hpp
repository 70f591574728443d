#pragma once
// Fills its picture in 2 s and empties it in 2 s, alternately, each time from the other side.
#include "platform/behaviour.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

class TweenFiller : public Behaviour {
public:
    static constexpr float kSpeed = 0.5f;  // fill per second
    bool check = false;                    // true: filling, false: emptying
    Ref<Picture> sprite;

    void start() override;
    void update() override;
};

}  // namespace hs
