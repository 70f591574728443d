/*
 * Passes a drag to each DragReceiver on its object while the area is shown.
 */
#include "platform/ui/drag_area.hpp"

namespace hs {

void DragArea::drag(float dx, float dy) {
    if (!isShown()) return;
    for (auto& c : gameObject().components())
        if (auto* receiver = dynamic_cast<DragReceiver*>(c.get())) receiver->OnDrag(dx, dy);
}

}  // namespace hs
