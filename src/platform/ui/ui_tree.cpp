#include "platform/ui/ui_tree.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "platform/input.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/drag_area.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/panel_animation.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"
#include "platform/ui/ui_root.hpp"

namespace hs {

namespace {

constexpr float kModalShade = 0.45f;  // how dark what lies under a shown modal panel turns

struct Drawn {
    Widget* widget;
    int canvas;  // depth of the nearest UIRoot
    int depth;   // its own, raised to its parent's: a child never hides under its parent
    const GameObject* modal;  // the nearest shown modal panel at or above it, if any
    int layer = 0;            // 0: no modal panel; else 1 + the panel's rank in draw order
};

// A shown modal panel on `object`: how far it is in view, else 0.
float modalOpacity(const GameObject& object) {
    for (auto& c : object.components()) {
        auto* panel = componentAs<const PanelAnimation>(c.get());
        if (!panel || !panel->modal || !panel->enabled()) continue;
        const auto* w = object.getComponent<Widget>();
        return w && w->isShown() ? panel->shownAmount() : 0;
    }
    return 0;
}

void collect(GameObject& object, int canvas, int floor, const GameObject* modal,
             std::vector<Drawn>& out) {
    if (!object.activeInHierarchy() || object.destroyPending()) return;
    if (const UIRoot* root = object.getComponent<UIRoot>()) {
        canvas = root->depth;
        floor = std::numeric_limits<int>::min();
    }
    if (modalOpacity(object) > 0) modal = &object;
    int childFloor = floor;
    for (auto& c : object.components()) {
        auto* w = componentAs<Widget>(c.get());
        if (!w) continue;
        int depth = std::max(w->depth, floor);
        childFloor = std::max(childFloor, depth);
        if (w->isShown()) out.push_back({w, canvas, depth, modal});
    }
    for (Transform* child : object.transform().children())
        collect(child->gameObject(), canvas, childFloor, modal, out);
}

// The dialog a widget belongs to: the nearest object at or above it with a SlidePanel.
const SlidePanel* dialogOf(const Widget& w) {
    for (const Transform* t = &w.transform(); t; t = t->parent())
        if (const auto* panel = t->gameObject().getComponent<SlidePanel>()) return panel;
    return nullptr;
}

// Dialogs side by side under one parent (the menu's store, settings, quit...) may be open
// together: the one shown last is drawn, and clicked, on top of the others. Their widgets
// trade places among the slots the group holds in the order, so whatever else is drawn
// between or above them keeps its place.
void stackDialogs(std::vector<Drawn>& drawn) {
    std::map<const Transform*, std::vector<std::size_t>> groups;
    std::vector<const SlidePanel*> dialogs(drawn.size(), nullptr);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        dialogs[i] = dialogOf(*drawn[i].widget);
        if (dialogs[i]) groups[dialogs[i]->transform().parent()].push_back(i);
    }
    for (auto& [parent, slots] : groups) {
        std::vector<std::size_t> order = slots;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return dialogs[a]->shownOrder() < dialogs[b]->shownOrder();
        });
        std::vector<Drawn> moved;
        moved.reserve(order.size());
        for (std::size_t i : order) moved.push_back(drawn[i]);
        for (std::size_t k = 0; k < slots.size(); ++k) drawn[slots[k]] = moved[k];
    }
}

void collectScene(Scene& scene, std::vector<Drawn>& out) {
    for (auto& o : scene.objects())
        if (!o->transform().parent()) collect(*o, 0, std::numeric_limits<int>::min(), nullptr, out);
}

bool catchesPointer(const Widget& w) {
    if (componentAs<const Button>(&w) || componentAs<const InputField>(&w) ||
        componentAs<const Joystick>(&w) || componentAs<const DragArea>(&w))
        return true;
    return componentAs<const Picture>(&w) != nullptr;  // shown, so not fully transparent
}

}  // namespace

UiLayers layeredWidgets(Engine& engine) {
    std::vector<Drawn> drawn;
    collectScene(engine.activeScene(), drawn);
    collectScene(engine.persistentScene(), drawn);
    std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
        if (a.canvas != b.canvas) return a.canvas < b.canvas;
        return a.depth < b.depth;
    });
    stackDialogs(drawn);
    // Modal panels rank by where they first come; their contents then draw above the rest of
    // their canvas, so a HUD button built after a panel never shows through it.
    std::map<const GameObject*, int> rank;
    for (Drawn& d : drawn) {
        if (!d.modal) continue;
        auto [it, added] = rank.try_emplace(d.modal, static_cast<int>(rank.size()) + 1);
        d.layer = it->second;
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
        if (a.canvas != b.canvas) return a.canvas < b.canvas;
        return a.layer < b.layer;
    });
    UiLayers out;
    out.widgets.reserve(drawn.size());
    const GameObject* previous = nullptr;
    for (const Drawn& d : drawn) {
        if (d.modal && d.modal != previous && d.layer > 0 &&
            (out.dims.empty() || out.dims.back().before != out.widgets.size()))
            out.dims.push_back({out.widgets.size(), kModalShade * modalOpacity(*d.modal)});
        previous = d.modal;
        out.widgets.push_back(d.widget);
    }
    return out;
}

void routeBackKey(Engine& engine) {
    if (!Input::getKeyDown("Escape")) return;
    const UiLayers layers = layeredWidgets(engine);
    if (layers.dims.empty()) return;
    // A modal panel's contents draw last: the last widget inside one is the top panel's.
    for (auto w = layers.widgets.rbegin(); w != layers.widgets.rend(); ++w)
        for (const Transform* t = &(*w)->transform(); t; t = t->parent())
            for (PanelAnimation* p : t->gameObject().getComponents<PanelAnimation>()) {
                if (!p->modal || !p->enabled() || p->shownAmount() <= 0) continue;
                Input::consumeKeyDown("Escape");
                if (p->backButton) p->backButton->press();
                return;
            }
}

std::vector<Widget*> widgetsInDrawOrder(Engine& engine) {
    return layeredWidgets(engine).widgets;
}

UiHit hitTest(const std::vector<Widget*>& drawOrder, UiVec2 p) {
    return hitTest(UiLayers{drawOrder, {}}, p);
}

UiHit hitTest(const UiLayers& layers, UiVec2 p) {
    UiHit hit;
    // Widgets under the topmost modal panel's shade are out of reach.
    const std::size_t lowest = layers.dims.empty() ? 0 : layers.dims.back().before;
    const std::vector<Widget*>& order = layers.widgets;
    for (std::size_t i = order.size(); i-- > lowest;) {
        if (!catchesPointer(*order[i]) || !contains(order[i]->rect(), p)) continue;
        hit.top = order[i];
        break;
    }
    if (!hit.top) {
        // Swallowed by the modal panel: it is what the pointer is on.
        if (!layers.dims.empty() && lowest < order.size()) hit.top = order[lowest];
        return hit;
    }
    for (Transform* t = &hit.top->transform(); t; t = t->parent()) {
        GameObject& o = t->gameObject();
        hit.button = o.getComponent<Button>();
        hit.field = o.getComponent<InputField>();
        hit.stick = o.getComponent<Joystick>();
        hit.drag = o.getComponent<DragArea>();
        if (hit.button || hit.field || hit.stick || hit.drag) break;
    }
    return hit;
}

}  // namespace hs
