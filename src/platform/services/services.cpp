#include "platform/services/services.hpp"

#include "platform/log.hpp"

namespace hs {

namespace {

class NoAdNetwork final : public AdNetwork {
    class NoAd final : public InterstitialAd {
    public:
        explicit NoAd(std::string unit) : unit_(std::move(unit)) {}
        const std::string& adUnit() const override { return unit_; }
        void load(const AdRequest&) override {
            log::info("No ad network installed: interstitial " + unit_ + " not filled");
            if (onFailedToLoad) onFailedToLoad("No ad network");
        }
        bool isLoaded() const override { return false; }
        void show() override {}
        void destroy() override { onFailedToLoad = nullptr; }

    private:
        std::string unit_;
    };

public:
    void initialize(const std::string&) override {}
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unit) override {
        return std::make_shared<NoAd>(unit);
    }
};

class NoRewardedVideo final : public RewardedVideoService {
public:
    void initialize(const std::string&, bool) override { initialized_ = true; }
    bool isInitialized() const override { return initialized_; }
    bool isReady(const std::string&) const override { return false; }
    void show(const std::string&, std::function<void(ShowResult)> onResult) override {
        if (onResult) onResult(ShowResult::Failed);
    }

private:
    bool initialized_ = false;
};

class LogOnlyAnalytics final : public Analytics {
public:
    void customEvent(const std::string& name, const std::map<std::string, std::string>&) override {
        log::info("Analytics event " + name);
    }
};

struct Installed {
    AdNetwork* ads = nullptr;
    RewardedVideoService* rewarded = nullptr;
    Analytics* analytics = nullptr;
    Device* device = nullptr;
    HttpClient* http = nullptr;
};

Installed& installed() {
    static Installed i;
    return i;
}

}  // namespace

AdNetwork& Services::adNetwork() {
    static NoAdNetwork fallback;
    return installed().ads ? *installed().ads : fallback;
}

RewardedVideoService& Services::rewardedVideo() {
    static NoRewardedVideo fallback;
    return installed().rewarded ? *installed().rewarded : fallback;
}

Analytics& Services::analytics() {
    static LogOnlyAnalytics fallback;
    return installed().analytics ? *installed().analytics : fallback;
}

Device& Services::device() {
    static DesktopDevice fallback(DesktopDevice::Settings{true, {}, "0.0.0", "unknown", 3.5f});
    return installed().device ? *installed().device : fallback;
}

HttpClient& Services::http() {
    if (installed().http) return *installed().http;
    static HttpClient fallback(1);
    return fallback;
}

void Services::setAdNetwork(AdNetwork* network) {
    installed().ads = network;
}
void Services::setRewardedVideo(RewardedVideoService* service) {
    installed().rewarded = service;
}
void Services::setAnalytics(Analytics* analytics) {
    installed().analytics = analytics;
}
void Services::setDevice(Device* device) {
    installed().device = device;
}
void Services::setHttp(HttpClient* client) {
    installed().http = client;
}
void Services::clear() {
    installed() = {};
}

}  // namespace hs
