#pragma once
// Our own ad service behind AdNetwork and RewardedVideoService: no network is reachable from
// the game, so it serves house ads itself, as a real network serves test ads. An interstitial
// loads after a delay and fills at the configured rate; shown, it covers the screen with a
// close button (closed by itself after a while in headless and bot runs). A rewarded video is
// ready after loading and ends as finished (played to its end), skipped (closed early) or
// failed. Like a network's frequency cap, it shows at most one full-screen ad (interstitial or
// video) every `fullScreenCapSeconds`: meanwhile requests get no fill and ads already loaded
// count as not loaded, so placements show nothing.
// Its cards say "Test ad" and show no ad unit or placement name.
#include <memory>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/engine.hpp"
#include "platform/services/ad_network.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

struct LocalAdSettings {
    double loadDelaySeconds = 0.5;  // real time from a request to loaded or failed
    double fillRate = 1.0;          // share of requests that are filled, 0 to 1
    // Shown ads close by themselves after this much real time; below 0 the player closes
    // them. Headless and bot runs set it.
    double autoCloseSeconds = -1;
    double videoSeconds = 5;          // length of a rewarded video
    double fullScreenCapSeconds = 0;  // real time; 0: no cap (the game's setting caps)
    // What a full-screen ad shows on its card: the house promotion's title, line, picture (a
    // sprite name) and call to action, and the close button's icon (a sprite name; empty:
    // an "X"). Empty texts and pictures are left out.
    struct Promotion {
        std::string title, line, picture, action, closeIcon;
    } promotion;
};

class AdOverlay;

class LocalAdService final : public AdNetwork, public RewardedVideoService, public EngineSystem {
public:
    LocalAdService(Engine& engine, LocalAdSettings settings);
    ~LocalAdService() override;
    LocalAdService(const LocalAdService&) = delete;
    LocalAdService& operator=(const LocalAdService&) = delete;

    LocalAdSettings& settings() { return settings_; }

    void initialize(const std::string& appId) override;
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnit) override;

    void initialize(const std::string& gameId, bool testMode) override;
    bool isInitialized() const override { return rewardedInitialized_; }
    bool isReady(const std::string& placement = "") const override;
    void show(const std::string& placement = "",
              std::function<void(ShowResult)> onResult = nullptr) override;

    void frameStep(float dt) override;

    // What the overlay's buttons do.
    void closePressed(AdOverlay& overlay);
    void adPressed(AdOverlay& overlay);

    // Interstitial ad requests received so far (each load() is one).
    int interstitialRequests() const { return interstitialRequests_; }
    int overlaysShown() const { return overlaysShown_; }
    bool overlayOnScreen() const;

    class Interstitial;

private:
    friend class Interstitial;
    double now() const { return engine_.time().unscaledTime; }
    bool fills();
    // A fill under the full-screen cap: none while the last full-screen ad is too recent.
    bool fillsFullScreen();
    bool capped() const;  // the last full-screen ad was shown less than the cap ago
    // `kind` titles a card without a promotion ("Advertisement"); `unit` is only logged;
    // `closeText` empty: the close icon.
    AdOverlay* openOverlay(const std::string& kind, const std::string& unit,
                           const std::string& closeText);
    void closeOverlay(AdOverlay& overlay);
    void finishVideo(ShowResult result);

    Engine& engine_;
    LocalAdSettings settings_;
    std::vector<std::shared_ptr<Interstitial>> live_;
    int interstitialRequests_ = 0;
    int overlaysShown_ = 0;
    double lastFullScreen_ = -1;  // real time the last full-screen ad was shown; -1: none

    bool rewardedInitialized_ = false;
    bool rewardedTestMode_ = false;
    bool videoReady_ = false;
    double videoReadyAt_ = -1;  // pending load
    Ref<AdOverlay> videoOverlay_;
    double videoEndsAt_ = 0;
    std::function<void(ShowResult)> videoResult_;
};

// The full-screen ad: a picture over everything with a close button and a tap area; its
// layout is the overlay "AdOverlay" (OverlayLayouts).
class AdOverlay : public Behaviour {
public:
    static const ScreenFields& screenFields();
    Ref<Picture> image;  // the promotion's picture
    Ref<Label> title, line;
    Ref<Widget> action;  // the call to action's plate, and its text
    Ref<Label> actionText;
    Ref<Picture> closeIcon;  // the close button shows its icon or its text
    Ref<Label> closeText;

    AdOverlay();
    void onDestroy() override;
    LocalAdService* service = nullptr;
    double shownAt = 0;
    // What the close button does ("CloseAd") and what a tap on the ad does ("AdClicked").
    void CloseAd();
    void AdClicked();
};

}  // namespace hs
