#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

Camera* Camera::main() {
    // Asked every frame by several behaviours: keep the answer while it still holds.
    static Ref<Camera> cached;
    if (Camera* c = cached.get();
        c && c->isActiveAndEnabled() && c->compareTag("MainCamera") && !c->destroyPending())
        return c;
    Camera* first = nullptr;
    Camera* tagged = nullptr;
    Engine::current().forEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return false;
        Camera* c = o.getComponent<Camera>();
        if (!c || !c->enabled()) return false;
        if (!first) first = c;
        if (o.compareTag("MainCamera")) tagged = c;
        return tagged != nullptr;
    });
    cached = tagged;
    return tagged ? tagged : first;
}

}  // namespace hs
