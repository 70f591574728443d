#pragma once
// Builds interface widgets with their layout in one call each. Places are given on the
// 1280x720 reference canvas relative to the parent: an anchor point (0..1 of the parent),
// the widget's size, and an offset of its centre from that point.
#include <string>

#include "platform/scene.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

struct Place {
    UiVec2 anchor{0.5f, 0.5f};
    UiVec2 size{100, 40};
    UiVec2 offset{0, 0};
};
// Fills the parent, inset by `margin` units.
struct Fill {
    float margin = 0;
};

class UiBuilder {
public:
    explicit UiBuilder(Scene& scene) : scene_(scene) {}

    GameObject& canvas(std::string name);
    // A panel with a backdrop, shown and hidden by fading; built hidden.
    FadePanel& fadePanel(std::string name, GameObject& parent, Place place, Color backdrop);
    FadePanel& fadePanel(std::string name, GameObject& parent, Fill fill, Color backdrop);
    // A plain holder, switched on and off as a whole.
    GameObject& group(std::string name, GameObject& parent, Place place);
    Label& label(std::string name, GameObject& parent, Place place, std::string text,
                 float fontSize = 28, Color color = Color::white());
    Picture& picture(std::string name, GameObject& parent, Place place, Color color,
                     std::string sprite = "");
    // A picture with a button on it, bound to `handler` of `target`, with a caption.
    Button& button(std::string name, GameObject& parent, Place place, std::string caption,
                   Behaviour& target, std::string handler, Color color = {0.15f, 0.55f, 0.9f, 1});
    Joystick& joystick(std::string name, GameObject& parent, Place place, std::string joystickName);

private:
    GameObject& widgetObject(std::string name, GameObject& parent);
    static void layout(Widget& w, Place place);

    Scene& scene_;
};

}  // namespace hs
