#pragma once
// Small helpers that build the menu's interface tree: widgets placed in their parent's area
// (x, y from its bottom-left corner, in canvas units), buttons bound to handlers, panels.
#include <string>

#include "platform/scene.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"

namespace hs {

struct Box {
    float x = 0, y = 0, w = 0, h = 0;
};

class MenuUi {
public:
    explicit MenuUi(Scene& scene) : scene_(scene) {}

    GameObject& object(const std::string& name, GameObject* parent);
    Widget& area(const std::string& name, GameObject* parent, Box box);
    Picture& picture(const std::string& name, GameObject* parent, Box box, Color color,
                     const std::string& sprite = "");
    Label& label(const std::string& name, GameObject* parent, Box box, const std::string& text,
                 float size = 24);
    Button& button(const std::string& name, GameObject* parent, Box box, const std::string& text,
                   Behaviour& target, const std::string& handler);
    // A panel over its parent's whole area, faded in or out.
    FadePanel& fadePanel(const std::string& name, GameObject* parent, float opacity,
                         Color background = {0, 0, 0, 0});
    // A dialog in the middle of the screen that slides up into view; starts out of view.
    SlidePanel& dialog(const std::string& name, GameObject* parent, float w, float h,
                       const std::string& title);

private:
    Scene& scene_;
    int depth_ = 0;  // later widgets draw on top of earlier ones
};

}  // namespace hs
