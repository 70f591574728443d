#pragma once
// Base of every interface element: where it sits, in which order it is drawn, its tint, and
// whether it is shown. Widgets are plain components holding state; the drawing backend only
// reads them. Parts that change over time (FadePanel, SlidePanel, Grid, AnimationPlayer) are
// Behaviours working on the widgets of their object and its children, so that a widget never
// has to be a Behaviour and one object can combine, say, a Picture with a FadePanel.
//
// Visibility has two switches: the object's active flag switches a panel on or off with its
// whole subtree; the component's enabled flag enables or disables one widget.
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/object.hpp"
#include "platform/ui/geometry.hpp"

namespace hs {

class Widget : public Component {
public:
    // Corners relative to the parent's rect: anchors as fractions of it, offsets in units
    // added to the anchored points. The default fills the parent.
    UiVec2 anchorMin{0, 0};
    UiVec2 anchorMax{1, 1};
    UiVec2 offsetMin{0, 0};
    UiVec2 offsetMax{0, 0};
    int depth = 0;  // higher draws later, on top
    Color color;
    // Drawn, with what lies inside it, even while a UIRoot above fades the interface out (a
    // tutorial's arrow points at it).
    bool spotlit = false;
    // The siblings this widget is laid over on purpose (a badge on a meter), and whether it is
    // a plate the siblings after it lie on. Other siblings shown together never overlap.
    std::vector<std::string> laidOver;
    bool backdrop = false;

    // Absolute rect on the canvas, inside the nearest ancestor that has a widget.
    Rect rect() const;
    // The rect children of `object` lay out in: its widget's rect, else its parent's, else
    // the canvas.
    static Rect areaOf(const GameObject& object);

    // Own alpha times every FadePanel opacity and UIRoot alpha on this object and above (the
    // roots above a spotlit widget left out).
    float effectiveOpacity() const;
    bool isShown() const;
    // Why isShown() is false ("switched off", "inside switched-off \"Pause\"", ...), or empty.
    std::string hiddenReason() const;

protected:
    // The area a widget with no parent lays out in.
    virtual Rect rootArea() const { return canvasRect(); }
    // The alpha of what this widget draws itself.
    virtual float ownAlpha() const { return color.a; }
    // Why the widget it is seen through is hidden (a button's picture face), or empty.
    virtual std::string hiddenFaceReason() const { return {}; }
};

}  // namespace hs
