/*
 * Builds a toast from three nested objects in the engine's persistent scene, then lets its own
 * update count down and destroy the root.
 */
#include "platform/services/toast.hpp"

#include "platform/engine.hpp"
#include "platform/time.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/ui_root.hpp"

namespace hs {

Toast* Toast::show(const std::string& text, float seconds) {
    // Without an engine there is no scene to draw in, so callers must expect null.
    if (!Engine::exists()) return nullptr;
    Scene& scene = Engine::current().persistentScene();
    ConstructionScope scope(scene);
    GameObject& root = scene.create("Toast");
    auto& canvas = root.addComponent<UIRoot>();
    canvas.depth = 2000;
    GameObject& back = scene.create("ToastBackground", &root);
    auto& picture = back.addComponent<Picture>();
    picture.color = {0.1f, 0.1f, 0.1f, 0.85f};
    // Both anchors sit at the bottom centre, so the offsets give a 720 by 60 box, 60 units up.
    picture.anchorMin = {0.5f, 0};
    picture.anchorMax = {0.5f, 0};
    picture.offsetMin = {-360, 60};
    picture.offsetMax = {360, 120};
    picture.depth = 2000;
    GameObject& message = scene.create("ToastText", &back);
    auto& label = message.addComponent<Label>();
    label.text = text;
    label.fontSize = 26;
    label.depth = 2001;
    auto& toast = root.addComponent<Toast>();
    toast.secondsLeft = seconds;
    return &toast;
}

void Toast::update() {
    secondsLeft -= Time::unscaledDeltaTime();
    // The destroyPending() test avoids asking twice if update runs again before removal.
    if (secondsLeft <= 0 && !gameObject().destroyPending()) destroy(gameObject());
}

}  // namespace hs
