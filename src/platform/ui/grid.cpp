/*
 * Places children in equal cells, row by row, working the positions out afresh on each call.
 */
#include "platform/ui/grid.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/widget.hpp"

namespace hs {

int Grid::columnCount() const {
    if (columns > 0) return columns;
    float pitch = cellWidth + spacing.x;
    // The last column needs no spacing after it, hence the extra one: width 320, cells of 100 and
    // spacing 10 give 330 / 110 = 3 columns.
    float fits =
        pitch > 0 ? std::floor((Widget::areaOf(gameObject()).width() + spacing.x) / pitch) : 1;
    return std::max(1, static_cast<int>(fits));
}

void Grid::reposition() {
    const int perRow = columnCount();
    int index = 0;
    for (Transform* child : transform().children()) {
        GameObject& object = child->gameObject();
        auto* widget = object.getComponent<Widget>();
        // Skipped children take no index, so the later ones close the gap.
        if (!widget || !object.activeSelf() || object.destroyPending()) continue;
        float left = static_cast<float>(index % perRow) * (cellWidth + spacing.x);
        float top = static_cast<float>(index / perRow) * (cellHeight + spacing.y);
        widget->anchorMin = widget->anchorMax = {0, 1};
        widget->offsetMin = {left, -top - cellHeight};
        widget->offsetMax = {left + cellWidth, -top};
        ++index;
    }
}

}  // namespace hs
