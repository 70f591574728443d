/*
 * Moves the picture's fill by elapsed time and turns round at either end, changing the fill side
 * at each turn.
 */
#include "frontend/tween_filler.hpp"

#include <algorithm>

#include "platform/time.hpp"

namespace hs {

void TweenFiller::start() {
    sprite = gameObject().getComponent<Picture>();
}

void TweenFiller::update() {
    if (!sprite) return;
    float fill = sprite->fillAmount();
    const float step = kSpeed * Time::deltaTime();
    if (check && fill < 1) {
        // A frame of 0.1 s adds 0.05; the clamp stops at exactly 1, where the direction flips.
        fill = std::min(1.0f, fill + step);
        sprite->setFillAmount(fill);
        if (fill >= 1) {
            check = false;
            sprite->fillReversed = false;
        }
    } else if (!check && fill > 0) {
        fill = std::max(0.0f, fill - step);
        sprite->setFillAmount(fill);
        if (fill <= 0) {
            check = true;
            sprite->fillReversed = true;
        }
    }
}

}  // namespace hs
