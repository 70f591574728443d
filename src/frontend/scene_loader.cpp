#include "frontend/scene_loader.hpp"

#include "ads/ads_manager.hpp"
#include "ads/ads_settings.hpp"
#include "platform/audio/audio.hpp"
#include "platform/log.hpp"
#include "platform/services/services.hpp"
#include "platform/time.hpp"
#include "platform/ui/overlay_layouts.hpp"

namespace hs {

namespace {
// Shared with the ad's handlers, which may run after the loader object has gone.
struct LoadWatch {
    // Weak, so the ad's handlers do not keep a finished load alive; allow does nothing once it has
    // gone.
    std::weak_ptr<AsyncOperation> operation;
    bool answered = false;
    void allow() {
        if (auto op = operation.lock()) op->allowSceneActivation = true;
    }
};
}  // namespace

void SceneLoader::LoadScene(const std::string& sceneName, bool showAd) {
    // Time scale and audio pause are global, so a load begun from a frozen game clears both first.
    Time::setTimeScale(1);
    Audio::setPaused(false);
    // Both fields must be set before the template is instantiated, because the new loader takes
    // its request from them.
    sceneToLoad = sceneName;
    showad = showAd;
    if (!instantiate("SceneLoader")) log::error("The \"SceneLoader\" template is missing");
}

std::string SceneLoader::CurrentSceneName() {
    return SceneManager::activeScene().name();
}

void SceneLoader::start() {
    startSequence(Load());
}

void SceneLoader::update() {
    // Progress is scaled so that 0.9 fills the bar: 0.45 gives half.
    if (progressBar && operation_) progressBar->setFillAmount(operation_->progress() / 0.9f);
}

Sequence SceneLoader::Load() {
    operation_ = SceneManager::loadSceneAsync(sceneToLoad);
    if (!operation_) co_return;  // unknown scene: logged by the engine
    std::shared_ptr<AsyncOperation> op = operation_;
    // Without an ad, activation is allowed at once and the loop below ends on its first test.
    op->allowSceneActivation = !showad;
    auto watch = std::make_shared<LoadWatch>();
    watch->operation = op;
    if (showad) {
        interstitial = Services::adNetwork().createInterstitial(adsSettings().sceneLoaderInter);
        // The handler is stored in the ad itself, so a shared pointer captured there would keep
        // the ad alive for good.
        std::weak_ptr<InterstitialAd> ad = interstitial;
        interstitial->onLoaded = [watch, ad] {
            watch->answered = true;
            // An ad that arrives while the app is out of focus is not shown here; the loop below
            // shows it once focus returns.
            if (auto loaded = ad.lock(); loaded && Application::isFocused()) loaded->show();
        };
        interstitial->onFailedToLoad = [watch](const std::string& message) {
            log::info("Loading interstitial failed to load: " + message);
            watch->answered = true;
            watch->allow();
        };
        interstitial->onClosed = [watch] { watch->allow(); };
        interstitial->load(AdsManager::adRequest());
    }
    // Unscaled time keeps the limit in real seconds whatever the time scale.
    const double deadline = Time::unscaledTime() + kAdBoundSeconds;
    while (!op->isDone() && !op->allowSceneActivation) {
        if (interstitial && interstitial->isLoaded() && Application::isFocused()) {
            interstitial->show();
            interstitial.reset();
        }
        // Once the ad has loaded or failed the deadline no longer applies, so an ad on screen is
        // not cut short by the new scene.
        if (!watch->answered && Time::unscaledTime() >= deadline) {
            log::info("The ad service did not answer within 5 s; activating " + sceneToLoad);
            op->allowSceneActivation = true;
        }
        co_await NextFrame{};
    }
}

const ScreenFields& SceneLoader::screenFields() {
    static const ScreenFields fields =
        ScreenFields::declare([](ScreenFields& f) { f("progressBar", &SceneLoader::progressBar); });
    return fields;
}

void registerFrontEndTemplates(Engine& engine) {
    // The loading screen is an overlay of the screen files, like the engine's own.
    engine.addTemplate("SceneLoader", [](GameObject& root) {
        if (OverlayLayouts* layouts = overlayLayouts())
            layouts->build("SceneLoader", root, SceneLoader().className());
        else
            logMissingOverlayLayouts("SceneLoader");
    });
}

}  // namespace hs
