#pragma once
// Top of an interface tree (a canvas); its alpha fades everything below it at once (scene
// transitions).
#include "platform/ui/widget.hpp"

namespace hs {

class UIRoot : public Widget {
public:
    // Lays its widgets out inside the screen's safe area (safeAreaRect) instead of the whole
    // canvas, so that controls at an edge stay clear of a notch.
    bool safeArea = false;

    float alpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = clamp01(alpha); }

protected:
    Rect rootArea() const override { return safeArea ? safeAreaRect() : canvasRect(); }

private:
    float alpha_ = 1;
};

}  // namespace hs
