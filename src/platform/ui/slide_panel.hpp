#pragma once
// Slides its object's widget between an offset out of view and one in view by moving both of
// its offsets. Only the slide is added, so layout changes made meanwhile are kept.
#include "platform/ui/geometry.hpp"
#include "platform/ui/panel_animation.hpp"

namespace hs {

class SlidePanel : public PanelAnimation {
public:
    SlidePanel() : PanelAnimation(0) {}

    UiVec2 hiddenOffset{0, 0};
    UiVec2 shownOffset{0, 0};

    float progress() const { return value(); }
    void setProgress(float progress) { jumpTo(progress); }
    // When it was last asked to show, in order of asking; 0: never. Of dialogs side by side
    // under one parent, the one shown last is drawn on top (see widgetsInDrawOrder).
    long long shownOrder() const { return shownOrder_; }

    void awake() override;

private:
    void valueChanged() override;
    void playedForward() override;

    static inline long long lastShown_ = 0;
    long long shownOrder_ = 0;

    UiVec2 applied_{0, 0};
};

}  // namespace hs
