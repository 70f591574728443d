#pragma once
// The camera at the moment a match is decided near the other side (a catch, or a seek lost
// a few steps from the hider): it eases back from behind the player's character to show
// both characters side on, whole, and holds there through the end panel.
#include "platform/behaviour.hpp"
#include "platform/math.hpp"

namespace hs {

class CatchCamera : public Behaviour {
public:
    float within = 35;         // metres between the two: farther apart nothing is framed
    float easeSeconds = 0.8f;  // real time

    // After the orbit camera's own step.
    void lateUpdate() override;

    // Where the camera stands to show both `a` and `b` (feet), on the side of `from`.
    static Vec3 framePosition(Vec3 a, Vec3 b, Vec3 from);

private:
    bool framing_ = false;
    double since_ = 0;
    Ref<GameObject> a_, b_;
    bool begin();
};

}  // namespace hs
