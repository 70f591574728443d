#pragma once
// Loads a scene by name in the background behind the "SceneLoader" loading screen and, when
// asked, shows an interstitial meanwhile; the new scene becomes active once the ad has been
// closed or has failed (or the ad service has not answered for 5 s of real time).
#include <memory>
#include <string>

#include "platform/behaviour.hpp"
#include "platform/engine.hpp"
#include "platform/services/ad_network.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class SceneLoader : public Behaviour {
public:
    static constexpr float kAdBoundSeconds = 5;
    static const ScreenFields& screenFields();

    static inline std::string sceneToLoad;
    static inline bool showad = false;
    std::shared_ptr<InterstitialAd> interstitial;
    Ref<Picture> progressBar;  // filled with the load's progress

    // Starts a load and returns at once.
    static void LoadScene(const std::string& sceneName, bool showAd);
    static std::string CurrentSceneName();

    // The background load in flight, for the loading screen and tests.
    const std::shared_ptr<AsyncOperation>& operation() const { return operation_; }

    void start() override;
    void update() override;

private:
    Sequence Load();
    std::shared_ptr<AsyncOperation> operation_;
};

// The loading-screen template "SceneLoader" (the overlay of that name) and the other
// templates of the front end.
void registerFrontEndTemplates(Engine& engine);

}  // namespace hs
