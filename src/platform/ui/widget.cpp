#include "platform/ui/widget.hpp"

#include "platform/ui/fade_panel.hpp"
#include "platform/ui/slide_panel.hpp"
#include "platform/ui/ui_root.hpp"

namespace hs {

namespace {
std::string inQuotes(const std::string& name) {
    return "\"" + name + "\"";
}

bool spotlitAt(const GameObject& object) {
    const Widget* w = object.getComponent<Widget>();
    return w && w->spotlit;
}

float opacityOf(const GameObject& object, bool spotlit) {
    float opacity = 1;
    for (FadePanel* panel : object.getComponents<FadePanel>()) opacity *= panel->opacity();
    // A panel slid all the way out is hidden, not parked beyond an edge where a screen of
    // another shape would show it.
    for (SlidePanel* panel : object.getComponents<SlidePanel>())
        if (panel->progress() <= 0) opacity = 0;
    if (!spotlit)
        for (UIRoot* root : object.getComponents<UIRoot>()) opacity *= root->alpha();
    return opacity;
}
}  // namespace

Rect Widget::areaOf(const GameObject& object) {
    if (auto* widget = object.getComponent<Widget>()) return widget->rect();
    const Transform* parent = object.transform().parent();
    return parent ? areaOf(parent->gameObject()) : canvasRect();
}

Rect Widget::rect() const {
    const Transform* parent = transform().parent();
    Rect area = parent ? areaOf(parent->gameObject()) : rootArea();
    return {area.xMin + anchorMin.x * area.width() + offsetMin.x,
            area.yMin + anchorMin.y * area.height() + offsetMin.y,
            area.xMin + anchorMax.x * area.width() + offsetMax.x,
            area.yMin + anchorMax.y * area.height() + offsetMax.y};
}

float Widget::effectiveOpacity() const {
    float opacity = ownAlpha();
    bool lit = false;
    for (const Transform* t = &transform(); t && opacity > 0; t = t->parent()) {
        lit = lit || spotlitAt(t->gameObject());
        opacity *= opacityOf(t->gameObject(), lit);
    }
    return opacity;
}

bool Widget::isShown() const {
    return !destroyPending() && isActiveAndEnabled() && effectiveOpacity() > 0 &&
           hiddenFaceReason().empty();
}

std::string Widget::hiddenReason() const {
    if (destroyPending()) return "being destroyed";
    if (!gameObject().activeSelf()) return "switched off";
    if (!gameObject().activeInHierarchy()) {
        for (const Transform* t = transform().parent(); t; t = t->parent())
            if (!t->gameObject().activeSelf())
                return "inside switched-off " + inQuotes(t->gameObject().name);
    }
    if (!enabled()) return "disabled";
    if (ownAlpha() <= 0) return "transparent";
    if (std::string face = hiddenFaceReason(); !face.empty()) return face;
    bool lit = false;
    for (const Transform* t = &transform(); t; t = t->parent()) {
        const GameObject& o = t->gameObject();
        lit = lit || spotlitAt(o);
        for (FadePanel* panel : o.getComponents<FadePanel>())
            if (panel->opacity() <= 0) return "inside panel " + inQuotes(o.name) + " at opacity 0";
        for (SlidePanel* panel : o.getComponents<SlidePanel>())
            if (panel->progress() <= 0) return "inside panel " + inQuotes(o.name) + " out of view";
        for (UIRoot* root : o.getComponents<UIRoot>())
            if (!lit && root->alpha() <= 0) return "under root " + inQuotes(o.name) + " at alpha 0";
    }
    return {};
}

}  // namespace hs
