#include "frontend/tutorial_overlay.hpp"

#include "frontend/beacon.hpp"
#include "frontend/edge_hint.hpp"
#include "frontend/hiding_spot_marker.hpp"
#include "frontend/plate_text.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {
constexpr Color kMarkerGold{1, 0.85f, 0.1f, 1};

GameObject& arrow(Scene& scene, GameObject& panel, const char* name, Rect r, const char* text,
                  Label** textOut = nullptr) {
    GameObject& o = scene.create(name, &panel);
    auto& p = o.addComponent<Picture>();
    p.sprite = "tutorial_arrow";
    p.color = kMarkerGold;
    p.anchorMin = p.anchorMax = {0, 0};
    p.offsetMin = {r.xMin, r.yMin};
    p.offsetMax = {r.xMax, r.yMax};
    p.depth = 3000;
    Label& hint =
        plateText(scene, o, std::string(name) + "Text", text, {0, 1}, {1, 1}, {-120, 4}, {120, 50});
    if (textOut) *textOut = &hint;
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
    Label* movementText = nullptr;
    tutorial.Arrow_Movement = &arrow(scene, panel, "Arrow_Movement",
                                     arrowAbove(layout.movement->rect()), "Move", &movementText);
    // A hider is shown where to go as well (the beacon below).
    tutorial.movementText = movementText;
    tutorial.hiderMovementText = "Walk to the marker";
    tutorial.Arrow_LookAround = &arrow(scene, panel, "Arrow_LookAround",
                                       arrowAbove(layout.lookAround->rect()), "Look around");
    tutorial.Arrow_HideButton = &arrow(scene, panel, "Arrow_HideButton",
                                       arrowAbove(layout.hideButton->rect()), "Sit to hide");
    tutorial.movementControl = layout.movement;
    tutorial.lookAroundControl = layout.lookAround;
    tutorial.hideButtonControl = layout.hideButton;
    tutorial.UIRoot = gameInterface;

    auto& marker = holder.addComponent<HidingSpotMarker>();
    marker.beacon = &buildBeacon(scene, "HidingSpotBeacon");
    marker.hint = &buildEdgeHint(scene, holder, "HidingSpot", "Hiding spot");
    panel.setActive(false);
    holder.setActive(false);
    return tutorial;
}

}  // namespace hs
