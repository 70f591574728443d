/*
 * Loads a scene behind a loading screen and can hold its activation back for an interstitial.
 * LoadScene stores the request in static fields and instantiates the template; the new SceneLoader
 * reads them in its Load sequence. With an ad, activation is released by the ad closing, by its
 * failure to load, or by the deadline in the loop. The ad's handlers and the sequence share a
 * LoadWatch to tell whether the service has answered.
 */
#include "frontend/scene_loader.hpp"

#include "ads/ads_manager.hpp"
#include "ads/ads_settings.hpp"
#include "platform/audio/audio.hpp"
#include "platform/log.hpp"
#include "platform/services/services.hpp"
#include "platform/time.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/ui_root.hpp"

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

void registerFrontEndTemplates(Engine& engine) {
    engine.addTemplate("SceneLoader", [](GameObject& root) {
        Scene& scene = root.scene();
        root.addComponent<UIRoot>().depth = 900;
        auto& cover = scene.create("LoadingCover", &root).addComponent<Picture>();
        cover.color = {0.05f, 0.09f, 0.07f, 1};
        cover.depth = 900;
        auto& title = scene.create("LoadingText", &root).addComponent<Label>();
        title.text = "Loading...";
        title.fontSize = 48;
        title.depth = 901;
        GameObject& barObject = scene.create("LoadingBar", &root);
        auto& bar = barObject.addComponent<Picture>();
        bar.color = {0.98f, 0.78f, 0.2f, 1};
        // The bar spans 30% to 70% of the width. Its vertical anchors coincide, so the offsets
        // alone make it 20 units high.
        bar.anchorMin = {0.3f, 0.2f};
        bar.anchorMax = {0.7f, 0.2f};
        bar.offsetMin = {0, -10};
        bar.offsetMax = {0, 10};
        bar.depth = 902;
        bar.setFillAmount(0);
        auto& loader = root.addComponent<SceneLoader>();
        loader.progressBar = &bar;
    });
}

}  // namespace hs
