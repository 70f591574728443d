#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

Camera* Camera::main() {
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
    return tagged ? tagged : first;
}

}  // namespace hs
