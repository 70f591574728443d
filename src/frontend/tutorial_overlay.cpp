/*
 * Builds the tutorial's objects under the canvas: a holder with the Tutorial behaviour, a panel
 * inside it, and captioned arrows inside the panel. Arrow positions are computed once from the
 * controls' rectangles, so the controls must be laid out before the call, and an arrow does not
 * follow a control that moves later. Holder, panel and arrows are switched off separately, so an
 * arrow is seen only when all three levels are on.
 */
#include "frontend/tutorial_overlay.hpp"

#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {
GameObject& arrow(Scene& scene, GameObject& panel, const char* name, Rect r, const char* text) {
    GameObject& o = scene.create(name, &panel);
    auto& p = o.addComponent<Picture>();
    p.sprite = "tutorial_arrow";
    p.color = {1, 0.85f, 0.1f, 1};
    p.anchorMin = p.anchorMax = {0, 0};
    p.offsetMin = {r.xMin, r.yMin};
    p.offsetMax = {r.xMax, r.yMax};
    p.depth = 3000;
    auto& hint = scene.create(std::string(name) + "Text", &o).addComponent<Label>();
    hint.text = text;
    hint.fontSize = 26;
    // Anchored to the arrow's top edge, the caption reaches 120 beyond each side: 340 wide over an
    // arrow 100 wide.
    hint.anchorMin = {0, 1};
    hint.anchorMax = {1, 1};
    hint.offsetMin = {-120, 0};
    hint.offsetMax = {120, 50};
    hint.depth = 3001;
    o.setActive(false);
    return o;
}
}  // namespace

Rect arrowAbove(const Rect& control) {
    constexpr float kSize = 100, kGap = 10;
    // A control spanning x 100 to 300 with its top at 250 gives an arrow from (150, 260) to (250,
    // 360).
    const float x = (control.xMin + control.xMax) / 2;
    return {x - kSize / 2, control.yMax + kGap, x + kSize / 2, control.yMax + kGap + kSize};
}

Tutorial& buildTutorialOverlay(Scene& scene, GameObject& canvas, hs::UIRoot* gameInterface,
                               const TutorialLayout& layout) {
    GameObject& holder = scene.create("TutorialScript", &canvas);
    GameObject& panel = scene.create("TutorialPanel", &holder);
    auto& tutorial = holder.addComponent<Tutorial>();
    tutorial.TutorialPanel = &panel;
    // The three layout pointers must be set, as their rectangles are read without a null check.
    tutorial.Arrow_Movement =
        &arrow(scene, panel, "Arrow_Movement", arrowAbove(layout.movement->rect()), "Move");
    tutorial.Arrow_LookAround = &arrow(scene, panel, "Arrow_LookAround",
                                       arrowAbove(layout.lookAround->rect()), "Look around");
    tutorial.Arrow_HideButton =
        &arrow(scene, panel, "Arrow_HideButton", arrowAbove(layout.hideButton->rect()), "Hide");
    tutorial.movementControl = layout.movement;
    tutorial.lookAroundControl = layout.lookAround;
    tutorial.hideButtonControl = layout.hideButton;
    tutorial.UIRoot = gameInterface;
    panel.setActive(false);
    holder.setActive(false);
    return tutorial;
}

}  // namespace hs
