/*
 * Keeps two interstitials and drives the rewarded video on top of the ad services. The first
 * instance to awake becomes the shared one and survives scene changes; later copies destroy
 * themselves. Its start brings up the ad network and requests the regular interstitial, which is
 * then shown on demand and replaced by a new request. The start-up interstitial instead shows
 * itself once loaded and reports its progress through the loadingAd flags. Nothing is shown while
 * the application is out of focus.
 */
#include "ads/ads_manager.hpp"

#include "ads/ads_settings.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/services/services.hpp"

namespace hs {

namespace {

// Gives the ad handlers that only log. The start-up ad gets them too, then overwrites all but
// onLeftApplication with its own.
void subscribeLogging(InterstitialAd& ad) {
    ad.onLoaded = [] { log::info("HandleInterstitialLoaded event received"); };
    ad.onFailedToLoad = [](const std::string& message) {
        log::info("HandleInterstitialFailedToLoad event received with message: " + message);
    };
    ad.onOpened = [] { log::info("HandleInterstitialOpened event received"); };
    ad.onClosed = [] { log::info("HandleInterstitialClosed event received"); };
    ad.onLeftApplication = [] { log::info("HandleInterstitialLeftApplication event received"); };
}

}  // namespace

// The settings are copied, so a change made to them later does not reach an existing manager. The
// rewarded placement is fixed here and does not come from the settings.
AdsManager::AdsManager() {
    const AdsSettings& s = adsSettings();
    VideoAdsID = s.videoAdsId;
    AdmobAppID = s.admobAppId;
    AdmobInterLoading = s.admobInterLoading;
    AdmobInter = s.admobInter;
    AdmobBanner = s.admobBanner;
    testAds = s.testAds;
    AdmobInterTestID = s.admobInterTestId;
    AdmobBannerTestID = s.admobBannerTestId;
    zoneId = "rewardedVideo";
}

void AdsManager::awake() {
    if (!Instance) {
        Instance = this;
        dontDestroyOnLoad(gameObject());
    } else if (Instance.get() != this) {
        // The menu scene brings a new copy every time it loads; the first one stays.
        hs::destroy(gameObject());
    }
    RewardedVideoService& video = Services::rewardedVideo();
    // Later copies reach this line too; the check keeps them from initializing the service again.
    if (!video.isInitialized()) video.initialize(VideoAdsID, testAds);
}

void AdsManager::start() {
    // A copy that is destroying itself still starts in its first frame.
    if (Instance.get() != this) return;
    // The network is initialized before the first interstitial is created on it.
    Services::adNetwork().initialize(AdmobAppID);
    RequestInterstitial();
    loadingAdClosed = false;
    loadingAdFailed = false;
    rewardedAdComplete = false;
}

AdRequest AdsManager::adRequest() {
    AdRequest request;
    request.testDevices = {"SIMULATOR", "0123456789ABCDEF0123456789ABCDEF"};
    request.keywords = {"game"};
    request.gender = "male";
    request.birthday = "1985-01-01";
    request.childDirected = false;
    request.extras = {{"color_bg", "9B30FF"}};
    return request;
}

// Only one regular interstitial is held at a time: the previous ad is destroyed before its pointer
// is overwritten. The handlers are attached before load() so that no early event is missed.
void AdsManager::RequestInterstitial() {
    const std::string unit = testAds ? AdmobInterTestID : AdmobInter;
    if (GoogleInterstitial) GoogleInterstitial->destroy();
    GoogleInterstitial = Services::adNetwork().createInterstitial(unit);
    subscribeLogging(*GoogleInterstitial);
    GoogleInterstitial->load(adRequest());
}

// An ad that has not finished loading is passed over, not waited for.
void AdsManager::ShowInterstitial() {
    if (GoogleInterstitial && GoogleInterstitial->isLoaded() && Application::isFocused())
        GoogleInterstitial->show();
    RequestInterstitial();
}

// Out of focus this does nothing at all, whereas ShowInterstitial would still request a new ad.
void AdsManager::ShowAdmobInter() {
    if (Application::isFocused()) ShowInterstitial();
}

void AdsManager::RequestInterstitialSplash() {
    const std::string unit = testAds ? AdmobInterTestID : AdmobInterLoading;
    if (GoogleInterstitialLoading) GoogleInterstitialLoading->destroy();
    GoogleInterstitialLoading = Services::adNetwork().createInterstitial(unit);
    InterstitialAd& ad = *GoogleInterstitialLoading;
    subscribeLogging(ad);
    // The handlers outlive neither this object nor the ad they belong to.
    Ref<AdsManager> self(this);
    // The ad stores this handler, so a shared pointer captured in it would make the ad own itself
    // and never be freed.
    std::weak_ptr<InterstitialAd> weakAd = GoogleInterstitialLoading;
    // An ad that finishes loading while the application is out of focus stays unshown, and no flag
    // is set for it here.
    ad.onLoaded = [weakAd] {
        if (auto loaded = weakAd.lock(); loaded && Application::isFocused()) loaded->show();
        log::info("HandleInterstitialLoaded event received");
    };
    ad.onFailedToLoad = [self](const std::string& message) {
        log::info("HandleInterstitialFailedToLoad event received with message: " + message);
        if (self) self->loadingAdFailed = true;
    };
    ad.onOpened = [self] {
        log::info("HandleInterstitialOpened event received");
        if (self) self->loadingAdOpened = true;
    };
    ad.onClosed = [self] {
        log::info("HandleInterstitialClosed event received");
        if (self) self->loadingAdClosed = true;
    };
    ad.load(adRequest());
}

// A placement that is not ready is skipped without a retry, and the caller is not told.
void AdsManager::showRewarded(const std::string& placement) {
    RewardedVideoService& video = Services::rewardedVideo();
    if (video.isReady(placement) && Application::isFocused()) video.show(placement);
}

void AdsManager::GameOver() {
    showRewarded(zoneId);
}

void AdsManager::GameComplete() {
    showRewarded(zoneId);
}

void AdsManager::GamePause() {
    showRewarded("");
}

}  // namespace hs
