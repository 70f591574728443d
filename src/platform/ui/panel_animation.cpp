/*
 * Moves a panel's value towards its target and reports each change through valueChanged().
 */
#include "platform/ui/panel_animation.hpp"

#include "platform/time.hpp"

namespace hs {

void PanelAnimation::jumpTo(float value) {
    value_ = target_ = clamp01(value);
    valueChanged();
}

void PanelAnimation::update() {
    if (!isAnimating()) return;
    float step = duration > 0 ? Time::unscaledDeltaTime() / duration : 1;
    // Stops exactly on the target, which isAnimating() compares for equality.
    value_ = value_ < target_ ? std::min(target_, value_ + step) : std::max(target_, value_ - step);
    valueChanged();
}

}  // namespace hs
