#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

namespace {
Ref<Camera> gViewer;
}

Camera* Camera::drawn() {
    Camera* viewer = gViewer.get();
    return viewer && viewer->isActiveAndEnabled() ? viewer : main();
}

void Camera::setViewerCamera(Camera* camera) {
    gViewer = camera;
}

Camera* Camera::main() {
    // Asked every frame by several behaviours: keep the answer while it still holds.
    static Ref<Camera> cached;
    if (Camera* c = cached.get();
        c && c->isActiveAndEnabled() && c->compareTag("MainCamera") && !c->destroyPending())
        return c;
    Camera* first = nullptr;
    Camera* tagged = nullptr;
    Engine::current().forEachComponentOfType<Camera>([&](Camera& c) {
        if (!c.enabled()) return false;
        if (!first) first = &c;
        if (c.compareTag("MainCamera")) tagged = &c;
        return tagged != nullptr;
    });
    cached = tagged;
    return tagged ? tagged : first;
}

}  // namespace hs
