#pragma once
// A draggable panel of the interface: a sideways drag turns the camera target about its
// vertical axis, an upward or downward one changes its height.
#include "platform/behaviour.hpp"

namespace hs {

class PanelDragBehavior : public Behaviour {
public:
    static inline bool FingerMoved = false;
    static constexpr float kMinHeight = 0.5f;
    static constexpr float kMaxHeight = 10;

    PanelDragBehavior() { FingerMoved = false; }

    // A drag by a pointer: its movement since the last event in screen pixels. The drawing
    // backend calls it while the pointer that went down on the panel moves.
    void OnDrag(float dx, float dy);
};

}  // namespace hs
