#include "platform/ui/overlay_layouts.hpp"

#include "platform/log.hpp"

namespace hs {

namespace {
OverlayLayouts* gLayouts = nullptr;
}

void setOverlayLayouts(OverlayLayouts* layouts) {
    gLayouts = layouts;
}

OverlayLayouts* overlayLayouts() {
    return gLayouts;
}

void logMissingOverlayLayouts(const std::string& name) {
    log::errorOnce("overlay layouts " + name,
                   "No layout for the overlay " + name + ": nothing gave the engine its layouts");
}

}  // namespace hs
