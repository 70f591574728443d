#pragma once
// Fades its object's widgets and everything below them in and out.
#include "platform/ui/panel_animation.hpp"

namespace hs {

class FadePanel : public PanelAnimation {
public:
    FadePanel() : PanelAnimation(1) {}

    float opacity() const { return value(); }
    void setOpacity(float opacity) { jumpTo(opacity); }
};

}  // namespace hs
