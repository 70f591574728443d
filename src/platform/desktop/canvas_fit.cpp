#include "platform/desktop/canvas_fit.hpp"

#include <algorithm>

namespace hs {

CanvasFit CanvasFit::fit(int windowWidth, int windowHeight) {
    CanvasFit f;
    f.windowWidth = std::max(windowWidth, 1);
    f.windowHeight = std::max(windowHeight, 1);
    f.canvas = canvasSizeFor(f.windowWidth, f.windowHeight);
    f.scale = f.windowWidth / f.canvas.x;
    return f;
}

UiVec2 CanvasFit::toCanvas(float windowX, float windowY) const {
    float upY = windowHeight - windowY;
    return {(windowX - offsetX) / scale, (upY - offsetY) / scale};
}

}  // namespace hs
