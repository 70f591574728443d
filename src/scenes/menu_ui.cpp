/*
 * Builds the menu's interface tree one object at a time. Most helpers create a scene object under
 * the given parent, add one widget to it, position it and return the component so the caller can
 * adjust it. They share one running depth counter, so call order is drawing order: create what
 * lies behind first.
 */
#include "scenes/menu_ui.hpp"

namespace hs {

namespace {
// Both anchors sit on the parent's bottom-left corner, so the offsets are plain coordinates: a box
// at 20, 30 sized 100 by 40 spans 20..120 and 30..70.
void place(Widget& w, Box b) {
    w.anchorMin = w.anchorMax = {0, 0};
    w.offsetMin = {b.x, b.y};
    w.offsetMax = {b.x + b.w, b.y + b.h};
}
}  // namespace

GameObject& MenuUi::object(const std::string& name, GameObject* parent) {
    return scene_.create(name, parent);
}

Widget& MenuUi::area(const std::string& name, GameObject* parent, Box box) {
    auto& w = object(name, parent).addComponent<Widget>();
    place(w, box);
    // Zero alpha leaves an area as an unseen container for its children.
    w.color.a = 0;
    w.depth = ++depth_;
    return w;
}

Picture& MenuUi::picture(const std::string& name, GameObject* parent, Box box, Color color,
                         const std::string& sprite) {
    auto& p = object(name, parent).addComponent<Picture>();
    place(p, box);
    p.color = color;
    p.sprite = sprite;
    p.depth = ++depth_;
    return p;
}

Label& MenuUi::label(const std::string& name, GameObject* parent, Box box, const std::string& text,
                     float size) {
    auto& l = object(name, parent).addComponent<Label>();
    place(l, box);
    l.text = text;
    l.fontSize = size;
    l.depth = ++depth_;
    return l;
}

Button& MenuUi::button(const std::string& name, GameObject* parent, Box box,
                       const std::string& text, Behaviour& target, const std::string& handler) {
    GameObject& o = object(name, parent);
    auto& b = o.addComponent<Button>();
    place(b, box);
    b.color = {0.98f, 0.74f, 0.16f, 1};
    b.depth = ++depth_;
    b.bind(target, handler);
    if (!text.empty()) {
        auto& l = object(name + "Text", &o).addComponent<Label>();
        l.text = text;
        // The caption shrinks with the button: a height of 40 gives size 18, and the cap of 28
        // applies from about 63 up.
        l.fontSize = std::min(28.0f, box.h * 0.45f);
        l.color = {0.12f, 0.08f, 0.02f, 1};
        l.depth = ++depth_;
    }
    return b;
}

FadePanel& MenuUi::fadePanel(const std::string& name, GameObject* parent, float opacity,
                             Color background) {
    GameObject& o = object(name, parent);
    auto& w = o.addComponent<Picture>();
    w.color = background;
    w.depth = ++depth_;
    auto& panel = o.addComponent<FadePanel>();
    panel.setOpacity(opacity);
    return panel;
}

SlidePanel& MenuUi::dialog(const std::string& name, GameObject* parent, float w, float h,
                           const std::string& title) {
    GameObject& o = object(name, parent);
    auto& back = o.addComponent<Picture>();
    back.anchorMin = back.anchorMax = {0.5f, 0.5f};
    back.offsetMin = {-w / 2, -h / 2};
    back.offsetMax = {w / 2, h / 2};
    back.color = {0.16f, 0.27f, 0.45f, 0.97f};
    // Jumps by 100 rather than 1. From 12 the dialog gets 112 and its title 113, so content must
    // be created after its dialog to draw above it.
    back.depth = (depth_ += 100);
    auto& slide = o.addComponent<SlidePanel>();
    // Below the bottom edge when hidden, so its buttons are out of reach.
    slide.hiddenOffset = {0, -(720 + h) / 2 - 20};
    slide.shownOffset = {0, 0};
    if (!title.empty()) label(name + "Title", &o, {20, h - 90, w - 40, 70}, title, 30);
    return slide;
}

}  // namespace hs
