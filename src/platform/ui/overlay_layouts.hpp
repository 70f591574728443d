#pragma once
// The engine's own overlays (the sign-in dialog, the friend picker, the full-screen ad, the
// toast) are laid out by data like every other screen: whoever runs the engine hands it a
// source of named layouts, and an overlay builds its layout onto a root object of its own,
// which places the overlay's behaviour (its view) and binds the view's fields (declared in its
// screenFields() table) and buttons. No engine code places a widget, and the engine knows
// nothing of where the layouts come from.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/object.hpp"
#include "platform/scene.hpp"

namespace hs {

class OverlayLayouts {
public:
    virtual ~OverlayLayouts() = default;
    // Builds the layout `name` onto `root` and returns the view of class `viewClass` it placed
    // there; throws when the layout is missing or bad.
    virtual Behaviour& build(const std::string& name, GameObject& root,
                             const std::string& viewClass) = 0;
};

// The source overlays are built from; null: none (an overlay then logs and stays closed).
void setOverlayLayouts(OverlayLayouts* layouts);
OverlayLayouts* overlayLayouts();
void logMissingOverlayLayouts(const std::string& name);

// Builds `name` onto a new root object `name` of the persistent scene, with a view of class
// V; null (logged) without a source.
template <class V>
V* buildOverlay(Scene& scene, const std::string& name) {
    OverlayLayouts* layouts = overlayLayouts();
    if (!layouts) {
        logMissingOverlayLayouts(name);
        return nullptr;
    }
    ConstructionScope scope(scene);
    GameObject& root = scene.create(name);
    return &dynamic_cast<V&>(layouts->build(name, root, V().className()));
}

}  // namespace hs
