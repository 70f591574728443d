#pragma once
// A sprite over the widget's rect, optionally only partly filled (health bars, countdown
// rings). A sprite is the name of a picture in RuntimeSprites; an empty or unknown name draws
// the rect in the widget's colour, and a known one is tinted by it.
#include <string>

#include "platform/ui/widget.hpp"

namespace hs {

enum class FillDirection { Horizontal, Vertical, Radial };

class Picture : public Widget {
public:
    std::string sprite;
    FillDirection fillDirection = FillDirection::Horizontal;
    // Fills from the other end (right, top, counter-clockwise).
    bool fillReversed = false;
    // Keeps the sprite's proportions, centred in the rect (icons), instead of stretching it.
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float amount) { fillAmount_ = clamp01(amount); }

private:
    float fillAmount_ = 1;
};

}  // namespace hs
