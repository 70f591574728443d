#pragma once
// Showing and hiding the two kinds of menu panel: a fade panel plays its opacity forward to
// fully opaque or back to transparent; a slide-in panel plays its position into view or out.
// An empty reference (a panel the scene does not have) is ignored.
#include "platform/object.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/slide_panel.hpp"
#include "platform/ui/widget.hpp"

namespace hs {

template <class Panel>
void showPanel(const Ref<Panel>& panel) {
    if (panel) panel->playForward();
}
template <class Panel>
void hidePanel(const Ref<Panel>& panel) {
    if (panel) panel->playReverse();
}
inline float opacityOf(const Ref<FadePanel>& panel) {
    return panel ? panel->opacity() : 0;
}
inline void setActive(const Ref<GameObject>& object, bool active) {
    if (object) object->setActive(active);
}
inline void enableWidget(const Ref<Widget>& widget, bool enabled) {
    if (widget) widget->setEnabled(enabled);
}

}  // namespace hs
