#pragma once
// How the canvas fills a window of any size: the reference canvas grown to the window's shape
// (see canvasSizeFor), scaled uniformly, so the layout keeps its proportions, nothing falls
// off a narrow or wide window and no band is left beside it.
#include "platform/ui/geometry.hpp"

namespace hs {

struct CanvasFit {
    float scale = 1;                 // window pixels per canvas unit
    float offsetX = 0, offsetY = 0;  // window pixels left and below the canvas (none now)
    UiVec2 canvas{kCanvasWidth, kCanvasHeight};  // the canvas's size in units
    int windowWidth = static_cast<int>(kCanvasWidth);
    int windowHeight = static_cast<int>(kCanvasHeight);

    static CanvasFit fit(int windowWidth, int windowHeight);

    // A window point (pixels, origin top-left, y down, as SDL reports the mouse) on the canvas.
    UiVec2 toCanvas(float windowX, float windowY) const;
    // A canvas point in window pixels with the origin bottom-left (as OpenGL draws).
    UiVec2 toPixels(UiVec2 point) const {
        return {offsetX + point.x * scale, offsetY + point.y * scale};
    }
};

}  // namespace hs
