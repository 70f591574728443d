#include "frontend/replay_bar.hpp"

#include <fmt/format.h>

#include "frontend/free_camera.hpp"
#include "match/game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/button.hpp"

namespace hs {

const ScreenFields& ReplayBar::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("pauseText", &ReplayBar::pauseText);
        f("speedText", &ReplayBar::speedText);
        f("cameraText", &ReplayBar::cameraText);
        f("clockText", &ReplayBar::clockText);
    });
    return fields;
}

ReplayBar::ReplayBar() {
    handler("TogglePause", &ReplayBar::TogglePause);
    handler("NextSpeed", &ReplayBar::NextSpeed);
    handler("Restart", &ReplayBar::Restart);
    handler("ToggleFreeCamera", &ReplayBar::ToggleFreeCamera);
}

void ReplayBar::start() {
    controls = {};
    // The bar's buttons are the viewer's: the only ones that take a click during a replay.
    for (Button* b : gameObject().getComponentsInChildren<Button>(true)) b->viewerControl = true;
    startedAt_ = Time::time();
    GameObject& eye = gameObject().scene().create("FreeCamera");
    eye.addComponent<Camera>().setEnabled(false);
    freeCamera_ = &eye.addComponent<FreeCamera>();
}

void ReplayBar::update() {
    if (clockText) {
        const GameManager* m = GameManager::Instance.get();
        const double t = Time::time() - startedAt_;
        clockText->text =
            fmt::format("Replay  {}:{:02}{}", static_cast<int>(t) / 60, static_cast<int>(t) % 60,
                        m && m->once ? (m->gameOver ? "  lost" : "  won") : "");
    }
    if (pauseText) pauseText->text = controls.paused ? "Play" : "Pause";
    if (speedText) speedText->text = fmt::format("{}x", controls.speed);
    if (cameraText) cameraText->text = freeCamera_ && freeCamera_->on() ? "Follow" : "Free camera";
}

void ReplayBar::TogglePause() {
    controls.paused = !controls.paused;
    update();
}

void ReplayBar::NextSpeed() {
    controls.speed = controls.speed >= 4 ? 1 : controls.speed * 2;
    update();
}

void ReplayBar::Restart() {
    controls.restart = true;
}

void ReplayBar::ToggleFreeCamera() {
    if (freeCamera_) freeCamera_->setOn(!freeCamera_->on());
    update();
}

}  // namespace hs
