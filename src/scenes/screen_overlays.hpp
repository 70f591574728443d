#pragma once
// The engine's overlays laid out by the game's screen file overlays.json: each is a template
// of that file, built onto the overlay's root.
#include "platform/ui/overlay_layouts.hpp"

namespace hs {

class ScreenOverlays final : public OverlayLayouts {
public:
    Behaviour& build(const std::string& name, GameObject& root,
                     const std::string& viewClass) override;
};

// Checks overlays.json (throws SceneDataError for a bad file) and hands it to the engine.
void installScreenOverlays();

}  // namespace hs
