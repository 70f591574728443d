#include "platform/ui/geometry.hpp"

#include <algorithm>
#include <atomic>

namespace hs {

namespace {
std::atomic<float> gWidth{kCanvasWidth}, gHeight{kCanvasHeight};
std::atomic<float> gLeft{0}, gBottom{0}, gRight{0}, gTop{0};
}  // namespace

Rect canvasRect() {
    return {0, 0, gWidth.load(), gHeight.load()};
}

Rect safeAreaRect() {
    const Rect c = canvasRect();
    // Insets wider than the canvas leave its middle, never a negative area.
    const float left = std::min(gLeft.load(), c.width() / 2);
    const float right = std::min(gRight.load(), c.width() / 2);
    const float bottom = std::min(gBottom.load(), c.height() / 2);
    const float top = std::min(gTop.load(), c.height() / 2);
    return {left, bottom, c.xMax - right, c.yMax - top};
}

void setSafeAreaInsets(Insets insets) {
    gLeft = std::max(insets.left, 0.0f);
    gBottom = std::max(insets.bottom, 0.0f);
    gRight = std::max(insets.right, 0.0f);
    gTop = std::max(insets.top, 0.0f);
}

void setCanvasSize(UiVec2 size) {
    gWidth = std::max(size.x, kCanvasWidth);
    gHeight = std::max(size.y, kCanvasHeight);
}

UiVec2 canvasSizeFor(int pixelWidth, int pixelHeight) {
    const float w = static_cast<float>(std::max(pixelWidth, 1));
    const float h = static_cast<float>(std::max(pixelHeight, 1));
    const float scale = std::min(w / kCanvasWidth, h / kCanvasHeight);
    return {std::max(w / scale, kCanvasWidth), std::max(h / scale, kCanvasHeight)};
}

}  // namespace hs
