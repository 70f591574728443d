#include "platform/ui/geometry.hpp"

#include <algorithm>
#include <atomic>

namespace hs {

namespace {
std::atomic<float> gWidth{kCanvasWidth}, gHeight{kCanvasHeight};
}

Rect canvasRect() {
    return {0, 0, gWidth.load(), gHeight.load()};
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
