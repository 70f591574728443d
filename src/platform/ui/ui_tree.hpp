#pragma once
// The shown widgets in the order they are drawn, and what a click at a canvas point lands on.
#include <vector>

#include "platform/engine.hpp"
#include "platform/ui/geometry.hpp"

namespace hs {

class Button;
class DragArea;
class InputField;
class Joystick;
class Widget;

// Every shown widget of the active scene, then of the objects that survive scene loads, in
// the order they are drawn. A UIRoot is a canvas: canvases are layered by the UIRoot's depth
// (a widget under none is on canvas 0), and inside a canvas widgets by their depth, so an
// overlay's canvas covers a whole screen however its widgets are numbered. A widget's depth
// counts as at least its parent's, so a panel's background never covers the panel's own
// contents. Ties keep the tree order (parents before children). Of the dialogs (SlidePanels)
// side by side under one parent, the one asked to show last is drawn above the others.
std::vector<Widget*> widgetsInDrawOrder(Engine& engine);

// A shown modal panel's shade: drawn over the first `before` widgets of the draw order.
struct UiDim {
    std::size_t before = 0;
    float alpha = 0;
};

// The draw order with modal panels lifted: inside a canvas, the contents of a shown modal
// panel (PanelAnimation::modal) draw after everything else of that canvas, in the order the
// panels themselves come, and each is preceded by a shade over what lies under it.
struct UiLayers {
    std::vector<Widget*> widgets;
    std::vector<UiDim> dims;
};
UiLayers layeredWidgets(Engine& engine);

// The back key (Escape) belongs to the topmost shown modal panel: it presses that panel's
// back button, and nothing under the panel sees the key this frame. The engine calls it at
// the start of every frame; without a modal panel on screen the key is left to the scene.
void routeBackKey(Engine& engine);

struct UiHit {
    Widget* top = nullptr;  // the topmost widget that catches the pointer; null: none
    // What `top` belongs to: found on its object or the nearest ancestor that has one, so a
    // click on a button's icon presses the button. All null: the click is swallowed.
    Button* button = nullptr;
    InputField* field = nullptr;
    Joystick* stick = nullptr;
    DragArea* drag = nullptr;
};

// Pictures, buttons, tap areas, drag areas, input fields and joysticks catch the pointer; labels
// and plain layout widgets let it through.
UiHit hitTest(const std::vector<Widget*>& drawOrder, UiVec2 canvasPoint);
// The same over layers: a point outside the topmost modal panel's widgets is swallowed.
UiHit hitTest(const UiLayers& layers, UiVec2 canvasPoint);

}  // namespace hs
