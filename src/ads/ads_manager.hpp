#pragma once
// The one place through which the game shows full-screen ads: the start-up interstitial
// behind the menu's loading cover, the regular interstitial at placements, and the rewarded
// video at the end and pause of a match. Lives for the whole run.
#include <memory>
#include <string>

#include "platform/behaviour.hpp"
#include "platform/services/ad_network.hpp"

namespace hs {

class AdsManager : public Behaviour {
public:
    static inline Ref<AdsManager> Instance;

    std::string VideoAdsID;
    std::string AdmobAppID;
    std::string AdmobInterLoading;
    std::string AdmobInter;
    std::string AdmobBanner;
    bool testAds = false;
    std::string AdmobInterTestID;
    std::string AdmobBannerTestID;
    std::shared_ptr<InterstitialAd> GoogleInterstitial;
    std::shared_ptr<InterstitialAd> GoogleInterstitialLoading;
    std::string zoneId;
    bool loadingAdClosed = false;
    bool loadingAdFailed = false;
    bool rewardedAdComplete = false;
    // The start-up interstitial is on screen; lets the menu tell a slow answer from none.
    bool loadingAdOpened = false;

    // Takes the units and ids from the run's ads settings.
    AdsManager();

    void awake() override;
    void start() override;

    void RequestInterstitialSplash();
    void ShowAdmobInter();
    void GameOver();
    void GameComplete();
    void GamePause();
    void RequestInterstitial();
    void ShowInterstitial();

    // The audience every interstitial request describes.
    static AdRequest adRequest();

private:
    void showRewarded(const std::string& placement);
};

}  // namespace hs
