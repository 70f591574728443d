#pragma once
// Top of an interface tree; its alpha fades everything below it at once (scene transitions).
#include "platform/ui/widget.hpp"

namespace hs {

class UIRoot : public Widget {
public:
    float alpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = clamp01(alpha); }

private:
    float alpha_ = 1;
};

}  // namespace hs
