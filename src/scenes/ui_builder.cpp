/*
 * Builds interface objects in a scene and hands back the component that the caller goes on to set
 * up. Most calls go through widget(), which creates the object, adds the component and gives it
 * the next depth from one counter; layout() then turns a Box or Place into anchors and offsets.
 * Since that counter only grows, the order of calls is the drawing order: a backdrop has to be
 * built before what lies on it. Buttons and tap areas are tied to their handlers by name.
 */
#include "scenes/ui_builder.hpp"

#include "platform/ui/caption.hpp"
#include "platform/ui/ui_root.hpp"

namespace hs {

namespace {
// Both anchors sit on the parent's bottom-left corner, so the offsets are the widget's own edges:
// {20, 10, 100, 40} runs from (20, 10) to (120, 50).
void layout(Widget& w, Box b) {
    w.anchorMin = w.anchorMax = {0, 0};
    w.offsetMin = {b.x, b.y};
    w.offsetMax = {b.x + b.w, b.y + b.h};
}
// The offset moves the widget's centre, not a corner. With anchor {1, 1}, size {100, 40} and
// offset {-60, -30} the edges lie at (-110, -50) and (-10, -10) from the parent's top-right
// corner, 10 units inside it.
void layout(Widget& w, Place p) {
    w.anchorMin = w.anchorMax = p.anchor;
    w.offsetMin = p.offset - p.size * 0.5f;
    w.offsetMax = p.offset + p.size * 0.5f;
}
}  // namespace

template <class W>
W& UiBuilder::widget(const std::string& name, GameObject* parent) {
    auto& w = object(name, parent).addComponent<W>();
    w.depth = ++depth_;
    return w;
}

GameObject& UiBuilder::object(const std::string& name, GameObject* parent) {
    return scene_.create(name, parent);
}

GameObject& UiBuilder::canvas(const std::string& name) {
    GameObject& root = object(name, nullptr);
    // Roots draw from the same counter as widgets, so a canvas made later gets a higher depth than
    // whatever was built before it.
    root.addComponent<UIRoot>().depth = ++depth_;
    return root;
}

Widget& UiBuilder::area(const std::string& name, GameObject* parent, Box box) {
    auto& w = widget<Widget>(name, parent);
    layout(w, box);
    w.color.a = 0;
    return w;
}

GameObject& UiBuilder::group(const std::string& name, GameObject& parent, Place place) {
    auto& w = widget<Widget>(name, &parent);
    layout(w, place);
    w.color.a = 0;
    return w.gameObject();
}

Picture& UiBuilder::picture(const std::string& name, GameObject* parent, Box box, Color color,
                            const std::string& sprite) {
    auto& p = widget<Picture>(name, parent);
    layout(p, box);
    p.color = color;
    p.sprite = sprite;
    return p;
}

Picture& UiBuilder::picture(const std::string& name, GameObject& parent, Place place, Color color,
                            const std::string& sprite) {
    auto& p = widget<Picture>(name, &parent);
    layout(p, place);
    p.color = color;
    p.sprite = sprite;
    return p;
}

Label& UiBuilder::label(const std::string& name, GameObject* parent, Box box,
                        const std::string& text, float size) {
    auto& l = widget<Label>(name, parent);
    layout(l, box);
    l.text = text;
    l.fontSize = size;
    return l;
}

Label& UiBuilder::label(const std::string& name, GameObject& parent, Place place,
                        const std::string& text, float size, Color color) {
    auto& l = widget<Label>(name, &parent);
    layout(l, place);
    l.text = text;
    l.fontSize = size;
    l.color = color;
    return l;
}

Button& UiBuilder::button(const std::string& name, GameObject* parent, Box box,
                          const std::string& text, Behaviour& target, const std::string& handler) {
    auto& b = widget<Button>(name, parent);
    layout(b, box);
    b.color = {0.98f, 0.74f, 0.16f, 1};
    b.bind(target, handler);
    if (!text.empty()) {
        // The text keeps its default anchors, as no layout() is called for it. Its size follows
        // the button's height up to a limit: 40 high gives 18, 80 high gives 28 rather than 36.
        auto& l = widget<Label>(name + "Text", &b.gameObject());
        l.text = text;
        l.fontSize = std::min(28.0f, box.h * 0.45f);
        l.color = {0.12f, 0.08f, 0.02f, 1};
    }
    return b;
}

Button& UiBuilder::button(const std::string& name, GameObject& parent, Place place,
                          const std::string& caption, Behaviour& target, const std::string& handler,
                          Color color) {
    Picture& face = picture(name, parent, place, color);
    // The backend draws a button through the picture on its object.
    auto& b = face.gameObject().addComponent<Button>();
    layout(b, place);
    // Shares the face's depth instead of taking a new one; the caption built next still gets a
    // higher depth and so lies above both.
    b.depth = face.depth;
    b.bind(target, handler);
    if (!caption.empty()) {
        Label& l = label(name + "Caption", face.gameObject(), Place{{0.5f, 0.5f}, place.size},
                         caption, std::min(30.0f, place.size.y * 0.5f));
        l.gameObject().addComponent<Caption>();
    }
    return b;
}

Button& UiBuilder::spriteButton(const std::string& name, GameObject& parent, Place place,
                                const std::string& sprite, Behaviour& target,
                                const std::string& handler) {
    // The empty caption leaves out the label, and white leaves the sprite's own colours untinted.
    // The face looked up next is the Picture that button() put on the object, so it is there to be
    // found.
    Button& b = button(name, parent, place, "", target, handler, Color::white());
    auto* face = b.gameObject().getComponent<Picture>();
    face->sprite = sprite;
    face->preserveAspect = true;
    return b;
}

Picture& UiBuilder::icon(const std::string& name, GameObject& parent, Place place,
                         const std::string& sprite, Color color) {
    Picture& p = picture(name, parent, place, color, sprite);
    p.preserveAspect = true;
    return p;
}

FadePanel& UiBuilder::fadePanel(const std::string& name, GameObject* parent, float opacity,
                                Color background) {
    auto& w = widget<Picture>(name, parent);
    w.color = background;
    auto& panel = w.gameObject().addComponent<FadePanel>();
    panel.setOpacity(opacity);
    return panel;
}

FadePanel& UiBuilder::fadePanel(const std::string& name, GameObject& parent, Place place,
                                Color backdrop) {
    Picture& back = picture(name, parent, place, backdrop);
    auto& fade = back.gameObject().addComponent<FadePanel>();
    fade.setOpacity(0);
    return fade;
}

// The dialog is anchored at its parent's centre and slides between two offsets from there. For h =
// 400 the hidden offset is -(720 + 400) / 2 - 20 = -580, which puts the top edge at -380, 20 units
// below the canvas bottom at -360.
SlidePanel& UiBuilder::dialog(const std::string& name, GameObject* parent, float w, float h,
                              const std::string& title) {
    GameObject& o = object(name, parent);
    auto& back = o.addComponent<Picture>();
    back.anchorMin = back.anchorMax = {0.5f, 0.5f};
    back.offsetMin = {-w / 2, -h / 2};
    back.offsetMax = {w / 2, h / 2};
    back.color = {0.16f, 0.27f, 0.45f, 1};
    // The jump lifts the dialog well clear of earlier widgets. The counter itself moves on, so the
    // title and anything built later still come above the backdrop.
    back.depth = (depth_ += 100);
    auto& slide = o.addComponent<SlidePanel>();
    slide.modal = true;
    // Below the bottom edge when hidden, so its buttons are out of reach.
    slide.hiddenOffset = {0, -(720 + h) / 2 - 20};
    slide.shownOffset = {0, 0};
    // The title strip keeps 20 units from both sides and from the top edge: h - 90 + 70 = h - 20.
    if (!title.empty()) label(name + "Title", &o, {20, h - 90, w - 40, 70}, title, 30);
    return slide;
}

DragArea& UiBuilder::dragArea(const std::string& name, GameObject& parent, Box box) {
    auto& area = widget<DragArea>(name, &parent);
    layout(area, box);
    return area;
}

Joystick& UiBuilder::joystick(const std::string& name, GameObject& parent, Place place,
                              const std::string& joystickName) {
    auto& j = widget<Joystick>(name, &parent);
    layout(j, place);
    j.joystickName = joystickName;
    j.color = {1, 1, 1, 0.35f};
    return j;
}

NativeAd& UiBuilder::nativeAd(const std::string& name, GameObject& parent, Box box,
                              PlacementID placement) {
    // The local variable hides the method of the same name, hence the this->.
    Picture& picture = this->picture(name, &parent, box, Color::white());
    picture.setEnabled(false);  // shown once its picture has arrived
    picture.preserveAspect = true;
    GameObject& o = picture.gameObject();
    auto& ad = o.addComponent<NativeAd>();
    ad.placementID = placement;
    auto& tap = o.addComponent<TapArea>();
    // The tap area is a second widget on the same object, so it needs its own layout and depth;
    // those of the picture do not carry over.
    layout(tap, box);
    tap.depth = ++depth_;
    tap.bind(ad, "OnPointerClick");
    return ad;
}

}  // namespace hs
