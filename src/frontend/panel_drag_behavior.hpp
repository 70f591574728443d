#pragma once
// A draggable panel of the interface: a sideways drag turns the camera target about its
// vertical axis, an upward or downward one changes its height.
#include "platform/behaviour.hpp"
#include "platform/ui/drag_area.hpp"

namespace hs {

class PanelDragBehavior : public Behaviour, public DragReceiver {
public:
    static inline bool FingerMoved = false;
    static constexpr float kMinHeight = 0.5f;
    static constexpr float kMaxHeight = 10;

    PanelDragBehavior() { FingerMoved = false; }

    // A drag by a pointer: its movement since the last event in screen pixels. The panel's
    // DragArea passes it on while the pointer that went down on it moves.
    void OnDrag(float dx, float dy) override;
};

}  // namespace hs
