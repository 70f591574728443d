#pragma once
// A sprite stretched over the widget's rect, optionally only partly filled (health bars,
// countdown rings).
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

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float amount) { fillAmount_ = clamp01(amount); }

private:
    float fillAmount_ = 1;
};

}  // namespace hs
