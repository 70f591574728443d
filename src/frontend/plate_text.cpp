#include "frontend/plate_text.hpp"

#include "platform/ui/picture.hpp"

namespace hs {

namespace {
constexpr Color kPlate{0.05f, 0.08f, 0.12f, 0.85f};
}  // namespace

Label& plateText(Scene& scene, GameObject& parent, const std::string& name, const char* text,
                 UiVec2 anchorMin, UiVec2 anchorMax, UiVec2 offsetMin, UiVec2 offsetMax,
                 int depth) {
    auto& back = scene.create(name + "Back", &parent).addComponent<Picture>();
    auto& label = scene.create(name, &parent).addComponent<Label>();
    for (Widget* w : {static_cast<Widget*>(&back), static_cast<Widget*>(&label)}) {
        w->anchorMin = anchorMin;
        w->anchorMax = anchorMax;
        w->offsetMin = offsetMin;
        w->offsetMax = offsetMax;
    }
    back.color = kPlate;
    back.depth = depth;
    label.text = text;
    label.fontSize = 26;
    label.depth = depth + 1;
    return label;
}

}  // namespace hs
