/*
 * Lists the shown widgets in drawing order and finds the one a point touches. widgetsInDrawOrder()
 * walks the active scene, then the persistent one, parents before children; hitTest() goes through
 * such a list backwards, so the widget drawn last is hit first.
 */
#include "platform/desktop/ui_tree.hpp"

#include <algorithm>

#include "platform/desktop/canvas_fit.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {

void collect(GameObject& object, std::vector<Widget*>& out) {
    if (!object.activeInHierarchy() || object.destroyPending()) return;
    for (auto& c : object.components())
        if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->isShown()) out.push_back(w);
    for (Transform* child : object.transform().children()) collect(child->gameObject(), out);
}

void collectScene(Scene& scene, std::vector<Widget*>& out) {
    for (auto& o : scene.objects())
        if (!o->transform().parent()) collect(*o, out);
}

bool catchesPointer(const Widget& w) {
    if (dynamic_cast<const Button*>(&w) || dynamic_cast<const InputField*>(&w) ||
        dynamic_cast<const Joystick*>(&w))
        return true;
    return dynamic_cast<const Picture*>(&w) != nullptr;  // shown, so not fully transparent
}

}  // namespace

std::vector<Widget*> widgetsInDrawOrder(Engine& engine) {
    std::vector<Widget*> out;
    collectScene(engine.activeScene(), out);
    collectScene(engine.persistentScene(), out);
    // Stable, so widgets of equal depth keep the walk's order: children over parents, the
    // persistent scene over the active one.
    std::stable_sort(out.begin(), out.end(),
                     [](const Widget* a, const Widget* b) { return a->depth < b->depth; });
    return out;
}

UiHit hitTest(const std::vector<Widget*>& drawOrder, UiVec2 p) {
    UiHit hit;
    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it) {
        if (!catchesPointer(**it) || !contains((*it)->rect(), p)) continue;
        hit.top = *it;
        break;
    }
    if (!hit.top) return hit;
    // Climbs to the nearest object with a control, so a picture inside a button counts as a hit on
    // that button; all three stay null if no ancestor has one.
    for (Transform* t = &hit.top->transform(); t; t = t->parent()) {
        GameObject& o = t->gameObject();
        hit.button = o.getComponent<Button>();
        hit.field = o.getComponent<InputField>();
        hit.stick = o.getComponent<Joystick>();
        if (hit.button || hit.field || hit.stick) break;
    }
    return hit;
}

}  // namespace hs
