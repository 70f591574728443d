#pragma once
// Lays out the switched-on child widgets of its object in cells, left to right and then top to
// bottom, starting at the top-left corner of the object's area (Widget::areaOf). A Behaviour so
// that children switched on or off during a frame are laid out again before drawing.
#include "platform/behaviour.hpp"
#include "platform/ui/geometry.hpp"

namespace hs {

class Grid : public Behaviour {
public:
    float cellWidth = 100;
    float cellHeight = 100;
    int columns = 0;  // 0: as many as fit the area's width
    UiVec2 spacing{0, 0};

    // Sets each child's anchors to the area's top-left corner and its offsets to its cell.
    void reposition();

    void onEnable() override { reposition(); }
    void lateUpdate() override { reposition(); }

private:
    int columnCount() const;
};

}  // namespace hs
