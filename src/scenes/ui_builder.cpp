#include "scenes/ui_builder.hpp"

#include "platform/ui/ui_root.hpp"

namespace hs {

void UiBuilder::layout(Widget& w, Place p) {
    w.anchorMin = w.anchorMax = p.anchor;
    w.offsetMin = p.offset - p.size * 0.5f;
    w.offsetMax = p.offset + p.size * 0.5f;
}

GameObject& UiBuilder::widgetObject(std::string name, GameObject& parent) {
    return scene_.create(std::move(name), &parent);
}

GameObject& UiBuilder::canvas(std::string name) {
    GameObject& root = scene_.create(std::move(name));
    root.addComponent<UIRoot>();
    return root;
}

FadePanel& UiBuilder::fadePanel(std::string name, GameObject& parent, Place place, Color backdrop) {
    GameObject& o = widgetObject(std::move(name), parent);
    layout(o.addComponent<Picture>(), place);
    o.getComponent<Picture>()->color = backdrop;
    auto& fade = o.addComponent<FadePanel>();
    fade.setOpacity(0);
    return fade;
}

FadePanel& UiBuilder::fadePanel(std::string name, GameObject& parent, Fill fill, Color backdrop) {
    FadePanel& fade = fadePanel(std::move(name), parent, Place{}, backdrop);
    auto* w = fade.gameObject().getComponent<Picture>();
    w->anchorMin = {0, 0};
    w->anchorMax = {1, 1};
    w->offsetMin = {fill.margin, fill.margin};
    w->offsetMax = {-fill.margin, -fill.margin};
    return fade;
}

GameObject& UiBuilder::group(std::string name, GameObject& parent, Place place) {
    GameObject& o = widgetObject(std::move(name), parent);
    auto& w = o.addComponent<Picture>();
    w.color = Color::clear();
    layout(w, place);
    return o;
}

Label& UiBuilder::label(std::string name, GameObject& parent, Place place, std::string text,
                        float fontSize, Color color) {
    auto& l = widgetObject(std::move(name), parent).addComponent<Label>();
    layout(l, place);
    l.text = std::move(text);
    l.fontSize = fontSize;
    l.color = color;
    return l;
}

Picture& UiBuilder::picture(std::string name, GameObject& parent, Place place, Color color,
                            std::string sprite) {
    auto& p = widgetObject(std::move(name), parent).addComponent<Picture>();
    layout(p, place);
    p.color = color;
    p.sprite = std::move(sprite);
    return p;
}

Button& UiBuilder::button(std::string name, GameObject& parent, Place place, std::string caption,
                          Behaviour& target, std::string handler, Color color) {
    Picture& face = picture(name, parent, place, color);
    auto& b = face.gameObject().addComponent<Button>();
    layout(b, place);
    // The picture is the face: the backend draws a button through the picture on its object.
    b.bind(target, std::move(handler));
    if (!caption.empty())
        label(std::move(name) + "Caption", face.gameObject(), Place{{0.5f, 0.5f}, place.size},
              std::move(caption), std::min(30.0f, place.size.y * 0.5f));
    return b;
}

Joystick& UiBuilder::joystick(std::string name, GameObject& parent, Place place,
                              std::string joystickName) {
    auto& j = widgetObject(std::move(name), parent).addComponent<Joystick>();
    layout(j, place);
    j.joystickName = std::move(joystickName);
    j.color = {1, 1, 1, 0.35f};
    return j;
}

}  // namespace hs
