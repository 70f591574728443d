/*
 * Applies each drag to the scene's CameraTarget along its larger axis only.
 */
#include "frontend/panel_drag_behavior.hpp"

#include <algorithm>
#include <cmath>

#include "characters/camera_target.hpp"
#include "platform/engine.hpp"

namespace hs {

void PanelDragBehavior::OnDrag(float dx, float dy) {
    FingerMoved = true;
    auto* target = findObjectOfType<CameraTarget>();
    if (!target) return;
    // A tie counts as vertical. A dx of 50 turns by 5; a dy of 50 lowers the height by 0.5, within
    // its limits.
    if (std::fabs(dx) > std::fabs(dy))
        target->transform().rotate({0, dx / 10, 0});
    else
        target->height = std::clamp(target->height - dy / 100, kMinHeight, kMaxHeight);
}

}  // namespace hs
