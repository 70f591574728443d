#include "platform/services/local_ad_service.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/overlay_layouts.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

const char* showResultName(ShowResult result) {
    switch (result) {
        case ShowResult::Finished:
            return "finished";
        case ShowResult::Skipped:
            return "skipped";
        case ShowResult::Failed:
            return "failed";
    }
    return "failed";
}

class LocalAdService::Interstitial final : public InterstitialAd,
                                           public std::enable_shared_from_this<Interstitial> {
public:
    // States only move forward: Created, Loading, then Loaded or Failed, and from Loaded to
    // Showing and Closed. Release is a separate flag, because a destroyed ad can still be on
    // screen.
    enum class State { Created, Loading, Loaded, Failed, Showing, Closed };

    Interstitial(LocalAdService& service, std::string unit)
        : service_(&service), unit_(std::move(unit)) {}

    const std::string& adUnit() const override { return unit_; }

    void load(const AdRequest& request) override {
        if (!service_ || released_) return;
        if (state_ != State::Created) {
            log::error("Local ad service: an interstitial loads once; create a new one");
            return;
        }
        ++service_->interstitialRequests_;
        log::info("Local ad service: interstitial request for " + unit_ + " (" +
                  std::to_string(request.keywords.size()) + " keywords)");
        state_ = State::Loading;
        dueAt_ = service_->now() + service_->settings_.loadDelaySeconds;
        // live_ shares ownership, so the request is still stepped and answered if the game drops
        // its pointer.
        service_->live_.push_back(shared_from_this());
    }

    // A loaded ad counts as no fill while the cap holds: the placement shows nothing.
    bool isLoaded() const override {
        return state_ == State::Loaded && !released_ && service_ && !service_->capped();
    }

    void show() override {
        if (!isLoaded()) return;
        state_ = State::Showing;
        service_->lastFullScreen_ = service_->now();
        AdOverlay* overlay = service_->openOverlay("Advertisement", unit_, "");
        overlay_ = overlay;
        fire(onOpened);
    }

    // Does not take the ad off the screen or out of live_: finished() lets frameStep() remove it.
    // If it is showing, close() clears the last two handlers.
    void destroy() override {
        released_ = true;
        onLoaded = nullptr;
        onFailedToLoad = nullptr;
        onOpened = nullptr;
        // An ad on screen stays tracked until it is closed, and still says when it is.
        if (state_ != State::Showing) onClosed = onLeftApplication = nullptr;
    }

    void fire(const std::function<void()>& handler) {
        // A released ad may still report while Showing or Closed; close() sets Closed before it
        // fires onClosed, so both must pass.
        if ((released_ && state_ != State::Showing && state_ != State::Closed) || !handler) return;
        // The handler may drop the game's last reference to this ad; this one keeps it alive until
        // the call returns.
        auto keep = shared_from_this();
        auto copy = handler;  // the handler may replace itself
        copy();
    }

    void step(double now) {
        if (state_ == State::Loading && now + 1e-9 >= dueAt_) {
            if (service_->fillsFullScreen()) {
                state_ = State::Loaded;
                fire(onLoaded);
            } else {
                state_ = State::Failed;
                if (!released_ && onFailedToLoad) {
                    auto keep = shared_from_this();
                    auto copy = onFailedToLoad;
                    copy("No fill");
                }
            }
        } else if (state_ == State::Showing && service_->settings_.autoCloseSeconds >= 0 &&
                   overlay_ &&
                   now + 1e-9 >= overlay_->shownAt + service_->settings_.autoCloseSeconds) {
            close();
        } else if (state_ == State::Showing && !overlay_) {
            // The overlay went away with the engine's teardown: nothing more to report.
            state_ = State::Closed;
        }
    }

    // The state changes first, so a handler that leads back here returns at once, and the overlay
    // goes before onClosed, which then finds the screen free of this ad.
    void close() {
        if (state_ != State::Showing) return;
        state_ = State::Closed;
        if (overlay_) service_->closeOverlay(*overlay_);
        overlay_.reset();
        fire(onClosed);
        if (released_) onClosed = onLeftApplication = nullptr;
    }

    // Tells frameStep() when to drop the ad from live_. That list holds one reference itself, so a
    // use count of 1 means nobody else has the ad; weak_from_this() adds none.
    bool finished() const {
        if (state_ == State::Showing) return false;
        if (state_ == State::Failed || state_ == State::Closed || released_) return true;
        // A request is answered even when its ad is no longer held; a loaded ad that nobody
        // holds can never be shown.
        return state_ == State::Loaded && weak_from_this().use_count() <= 1;
    }

    // Null once the service is destroyed; the game may hold the ad longer, and load() and show()
    // then do nothing.
    LocalAdService* service_;
    std::string unit_;
    State state_ = State::Created;
    double dueAt_ = 0;
    bool released_ = false;
    Ref<AdOverlay> overlay_;
};

LocalAdService::LocalAdService(Engine& engine, LocalAdSettings settings)
    : engine_(engine), settings_(settings) {
    engine_.addSystem(*this);
}

// Leaves the engine first, so no frame step reaches a half-destroyed service. Closing an overlay
// cuts its pointer back here before the object goes away.
LocalAdService::~LocalAdService() {
    engine_.removeSystem(*this);
    for (auto& ad : live_) {
        if (ad->overlay_) closeOverlay(*ad->overlay_);
        ad->service_ = nullptr;
    }
    if (videoOverlay_) closeOverlay(*videoOverlay_);
}

void LocalAdService::initialize(const std::string& appId) {
    log::info("Local ad service: interstitials ready for application " + appId);
}

std::shared_ptr<InterstitialAd> LocalAdService::createInterstitial(const std::string& adUnit) {
    return std::make_shared<Interstitial>(*this, adUnit);
}

// Only the first call counts, so its test mode stays. It starts the load that frameStep()
// completes.
void LocalAdService::initialize(const std::string& gameId, bool testMode) {
    if (rewardedInitialized_) return;
    rewardedInitialized_ = true;
    rewardedTestMode_ = testMode;
    log::info(std::string("Local ad service: rewarded videos for game ") + gameId +
              (testMode ? " (test mode)" : ""));
    videoReadyAt_ = now() + settings_.loadDelaySeconds;
}

bool LocalAdService::isReady(const std::string&) const {
    return rewardedInitialized_ && videoReady_ && !videoOverlay_ && !capped();
}

void LocalAdService::show(const std::string& placement, std::function<void(ShowResult)> onResult) {
    if (!isReady(placement)) {
        log::error("Local ad service: rewarded video " + placement + " shown while not ready");
        if (onResult) onResult(ShowResult::Failed);
        return;
    }
    videoReady_ = false;
    lastFullScreen_ = now();
    videoResult_ = std::move(onResult);
    videoEndsAt_ = now() + settings_.videoSeconds;
    videoOverlay_ = openOverlay("Rewarded video",
                                placement.empty() ? std::string("defaultZone") : placement, "Skip");
}

// Rates of 1 and above or 0 and below are settled without drawing a random number. At 0.7, a draw
// of 0.65 fills and one of 0.75 does not.
bool LocalAdService::fills() {
    if (settings_.fillRate >= 1) return true;
    if (settings_.fillRate <= 0) return false;
    return Random::value() < settings_.fillRate;
}

bool LocalAdService::capped() const {
    return lastFullScreen_ >= 0 && settings_.fullScreenCapSeconds > 0 &&
           now() < lastFullScreen_ + settings_.fullScreenCapSeconds;
}

bool LocalAdService::fillsFullScreen() {
    if (capped()) {
        log::info("Local ad service: no fill (one full-screen ad every " +
                  fmt::format("{:g}", settings_.fullScreenCapSeconds) + " s)");
        return false;
    }
    return fills();
}

void LocalAdService::frameStep(float) {
    const double t = now();
    {
        // This copy must be gone before the erase_if below: its references would raise the use
        // count that finished() tests, and loaded ads nobody holds would stay in live_.
        auto ads = live_;
        for (auto& ad : ads) ad->step(t);
    }
    std::erase_if(live_, [](const std::shared_ptr<Interstitial>& ad) { return ad->finished(); });

    if (videoReadyAt_ >= 0 && t + 1e-9 >= videoReadyAt_) {
        // -1 means no load is pending, so the fill is decided once per load.
        videoReadyAt_ = -1;
        videoReady_ = fills();
        if (!videoReady_) {
            log::info("Local ad service: no rewarded video to fill; trying again");
            // A retry waits at least one second even with a shorter load delay: 0.2 becomes 1,
            // while 3 stays 3. With no delay, an unfilled video would otherwise be tried and
            // logged every frame.
            videoReadyAt_ = t + std::max(1.0, settings_.loadDelaySeconds);
        }
    }
    if (videoOverlay_ && t + 1e-9 >= videoEndsAt_) finishVideo(ShowResult::Finished);
}

// Ends the video, whether it ran out or was closed, and starts loading the next.
void LocalAdService::finishVideo(ShowResult result) {
    if (videoOverlay_) closeOverlay(*videoOverlay_);
    videoOverlay_.reset();
    videoReadyAt_ = now() + settings_.loadDelaySeconds;
    // Taken out before the call, so the handler finds no result pending. The explicit null is
    // needed because a moved-from std::function may still hold something.
    auto callback = std::move(videoResult_);
    videoResult_ = nullptr;
    log::info(std::string("Local ad service: rewarded video ") + showResultName(result));
    if (callback) callback(result);
}

void LocalAdService::closePressed(AdOverlay& overlay) {
    if (videoOverlay_.get() == &overlay) {
        // For a 15 s video shown at 100, a press at 110 is Skipped and one at 115 is Finished,
        // even if it comes before that frame's own check.
        finishVideo(now() + 1e-9 >= videoEndsAt_ ? ShowResult::Finished : ShowResult::Skipped);
        return;
    }
    // close() runs onClosed, which may load another interstitial and so grow live_ during the
    // loop.
    auto ads = live_;
    for (auto& ad : ads)
        if (ad->overlay_.get() == &overlay) return ad->close();
    // An overlay that no ad or video owns is still taken off the screen.
    closeOverlay(overlay);
}

// The ad stays open after a tap. A video's overlay matches no entry in live_, so tapping it does
// nothing.
void LocalAdService::adPressed(AdOverlay& overlay) {
    auto ads = live_;
    for (auto& ad : ads)
        if (ad->overlay_.get() == &overlay) {
            log::info("Local ad service: ad tapped");
            ad->fire(ad->onLeftApplication);
        }
}

// An ad destroyed while showing still counts, since it remains in live_ until closed.
bool LocalAdService::overlayOnScreen() const {
    if (videoOverlay_) return true;
    return std::any_of(live_.begin(), live_.end(), [](auto& ad) { return bool(ad->overlay_); });
}

// A card over the dimmed screen: "Test ad" in a corner tag, the promotion's picture, title,
// line and call to action, and the close button. Ad units and placement names are internal
// codes: they go to the log, never on screen.
AdOverlay* LocalAdService::openOverlay(const std::string& kind, const std::string& unit,
                                       const std::string& closeText) {
    AdOverlay* overlay = buildOverlay<AdOverlay>(engine_.persistentScene(), "AdOverlay");
    if (!overlay) return nullptr;
    ++overlaysShown_;
    const LocalAdSettings::Promotion& promo = settings_.promotion;
    auto show = [](auto& widget, bool shown) {
        if (widget) widget->gameObject().setActive(shown);
    };
    if (overlay->image) overlay->image->sprite = promo.picture;
    show(overlay->image, !promo.picture.empty());
    if (overlay->title) overlay->title->text = promo.title.empty() ? kind : promo.title;
    if (overlay->line) overlay->line->text = promo.line;
    if (overlay->actionText) overlay->actionText->text = promo.action;
    show(overlay->action, !promo.action.empty());
    const bool icon = closeText.empty() && !promo.closeIcon.empty();
    if (overlay->closeIcon) overlay->closeIcon->sprite = promo.closeIcon;
    show(overlay->closeIcon, icon);
    if (overlay->closeText) overlay->closeText->text = closeText.empty() ? "X" : closeText;
    show(overlay->closeText, !icon);
    overlay->service = this;
    overlay->shownAt = now();
    log::info("Local ad service: showing " + kind + " " + unit);
    return overlay;
}

const ScreenFields& AdOverlay::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("image", &AdOverlay::image);
        f("title", &AdOverlay::title);
        f("line", &AdOverlay::line);
        f("action", &AdOverlay::action);
        f("actionText", &AdOverlay::actionText);
        f("closeIcon", &AdOverlay::closeIcon);
        f("closeText", &AdOverlay::closeText);
    });
    return fields;
}

void LocalAdService::closeOverlay(AdOverlay& overlay) {
    // Cut first, so a press that still reaches the overlay finds no service and does nothing.
    overlay.service = nullptr;
    // The overlay may already be on its way out, in which case destruction is not asked for again.
    if (!overlay.gameObject().destroyPending()) engine_.destroy(overlay.gameObject());
    // Hidden at once: destruction only happens at the end of the frame.
    overlay.gameObject().setActive(false);
}

AdOverlay::AdOverlay() {
    handler("CloseAd", &AdOverlay::CloseAd);
    handler("AdClicked", &AdOverlay::AdClicked);
}

void AdOverlay::onDestroy() {
    service = nullptr;
}

void AdOverlay::CloseAd() {
    if (service) service->closePressed(*this);
}

void AdOverlay::AdClicked() {
    if (service) service->adPressed(*this);
}

}  // namespace hs
