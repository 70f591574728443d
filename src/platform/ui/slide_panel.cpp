/*
 * Turns the panel's progress into an offset added to its widget, remembering in applied_ what it
 * added last.
 */
#include "platform/ui/slide_panel.hpp"

#include "platform/log.hpp"
#include "platform/ui/widget.hpp"

namespace hs {

void SlidePanel::awake() {
    if (!gameObject().getComponent<Widget>())
        log::errorOnce("SlidePanel without widget " + name(),
                       "SlidePanel on \"" + name() + "\" has no widget to move");
    // Puts the widget at its starting offset before any animation runs.
    valueChanged();
}

void SlidePanel::playedForward() {
    // The counter is shared by all slide panels, so a later call gets a higher number.
    shownOrder_ = ++lastShown_;
}

void SlidePanel::valueChanged() {
    auto* widget = gameObject().getComponent<Widget>();
    if (!widget) return;
    float t = progress();
    UiVec2 slide = hiddenOffset + (shownOffset - hiddenOffset) * t;
    // Undo the previous slide first, which keeps the rounding error from building up.
    widget->offsetMin = (widget->offsetMin - applied_) + slide;
    widget->offsetMax = (widget->offsetMax - applied_) + slide;
    applied_ = slide;
}

}  // namespace hs
