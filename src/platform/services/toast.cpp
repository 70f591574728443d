#include "platform/services/toast.hpp"

#include "platform/engine.hpp"
#include "platform/time.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/overlay_layouts.hpp"

namespace hs {

const ScreenFields& Toast::screenFields() {
    static const ScreenFields fields =
        ScreenFields::declare([](ScreenFields& f) { f("message", &Toast::message); });
    return fields;
}

Toast* Toast::show(const std::string& text, float seconds) {
    if (!Engine::exists()) return nullptr;
    Toast* toast = buildOverlay<Toast>(Engine::current().persistentScene(), "Toast");
    if (!toast) return nullptr;
    if (toast->message) toast->message->text = text;
    toast->secondsLeft = seconds;
    return toast;
}

void Toast::update() {
    secondsLeft -= Time::unscaledDeltaTime();
    // The destroyPending() test avoids asking twice if update runs again before removal.
    if (secondsLeft <= 0 && !gameObject().destroyPending()) destroy(gameObject());
}

}  // namespace hs
