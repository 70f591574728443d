#include "frontend/tutorial_overlay.hpp"

#include "frontend/edge_hint.hpp"
#include "frontend/hiding_spot_marker.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {
constexpr Color kMarkerGold{1, 0.85f, 0.1f, 1}, kTextBack{0.05f, 0.08f, 0.12f, 0.85f};

// A text on a dark plate, so that it reads over a bright sky as over dark leaves; the plate
// and its label span the same rect of `parent`, given by anchors and offsets.
Label& plateText(Scene& scene, GameObject& parent, const std::string& name, const char* text,
                 UiVec2 anchorMin, UiVec2 anchorMax, UiVec2 offsetMin, UiVec2 offsetMax) {
    auto& back = scene.create(name + "Back", &parent).addComponent<Picture>();
    auto& label = scene.create(name, &parent).addComponent<Label>();
    for (Widget* w : {static_cast<Widget*>(&back), static_cast<Widget*>(&label)}) {
        w->anchorMin = anchorMin;
        w->anchorMax = anchorMax;
        w->offsetMin = offsetMin;
        w->offsetMax = offsetMax;
    }
    back.color = kTextBack;
    back.depth = 3001;
    label.text = text;
    label.fontSize = 26;
    label.depth = 3002;
    return label;
}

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

void beaconPart(Scene& scene, GameObject& beacon, const char* name, ShapeRenderer::Shape shape,
                Vec3 size, Vec3 offset, Quat rotation, Color color) {
    auto& r = scene.create(name, &beacon).addComponent<ShapeRenderer>();
    r.shape = shape;
    r.size = size;
    r.offset = offset;
    r.rotation = rotation;
    r.material.name = "Marker";
    r.material.colors["base"] = color;
}

// A see-through column of light over the spot, seen over the trees, and an arrow pointing
// down into it. No collider: nothing walks into it and the camera looks through it.
GameObject& hidingSpotBeacon(Scene& scene) {
    GameObject& beacon = scene.create("HidingSpotBeacon");
    using S = ShapeRenderer::Shape;
    beaconPart(scene, beacon, "BeaconColumn", S::Cylinder, {1.2f, 30, 1.2f}, {0, 15, 0}, {},
               {1, 0.7f, 0.1f, 0.6f});
    beaconPart(scene, beacon, "BeaconArrow", S::Cone, {1.6f, 1.8f, 1.6f}, {0, 6.5f, 0},
               Quat::euler(180, 0, 0), kMarkerGold);
    beacon.setActive(false);
    return beacon;
}

// A chevron at the middle of one edge of the screen with what it leads to under it.
GameObject& edgeChevron(Scene& scene, GameObject& parent, const char* name, float anchorX,
                        const char* sprite) {
    GameObject& o = scene.create(name, &parent);
    auto& p = o.addComponent<Picture>();
    p.sprite = sprite;
    p.preserveAspect = true;
    p.color = kMarkerGold;
    p.anchorMin = p.anchorMax = {anchorX, 0.72f};    // above the joysticks and their arrows
    const float centre = anchorX < 0.5f ? 65 : -65;  // in from the edge
    p.offsetMin = {centre - 45, -45};
    p.offsetMax = {centre + 45, 45};
    p.depth = 3000;
    plateText(scene, o, std::string(name) + "Text", "Hiding spot", {0, 0}, {1, 0}, {-60, -40},
              {60, -4})
        .fontSize = 22;
    o.setActive(false);
    return o;
}

}  // namespace

Rect arrowAbove(const Rect& control) {
    constexpr float kSize = 100, kGap = 10;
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
    marker.beacon = &hidingSpotBeacon(scene);
    auto& hint = holder.addComponent<EdgeHint>();
    hint.left = &edgeChevron(scene, holder, "HidingSpotLeft", 0, "icon_previous");
    hint.right = &edgeChevron(scene, holder, "HidingSpotRight", 1, "icon_next");
    marker.hint = &hint;
    panel.setActive(false);
    holder.setActive(false);
    return tutorial;
}

}  // namespace hs
