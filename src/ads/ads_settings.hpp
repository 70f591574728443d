#pragma once
// Ad units, application ids and addresses of the ad layer. They are configuration, read from
// the [ads] and [native_ads] sections of the configuration file; these are the defaults.
#include <string>

#include "platform/services/local_ad_service.hpp"

namespace hs {

struct AdsSettings {
    std::string videoAdsId = "1000001";  // game id of the rewarded-video service
    std::string admobAppId = "ca-app-pub-0000000000000000~0000000000";
    std::string admobInterLoading = "ca-app-pub-0000000000000000/0000000001";
    std::string admobInter = "ca-app-pub-0000000000000000/0000000002";
    std::string admobBanner = "ca-app-pub-0000000000000000/0000000003";
    std::string sceneLoaderInter = "ca-app-pub-0000000000000000/0000000004";
    bool testAds = true;
    // The network's published test units.
    std::string admobInterTestId = "ca-app-pub-3940256099942544/1033173712";
    std::string admobBannerTestId = "ca-app-pub-3940256099942544/6300978111";

    // The cross-promotion ad server and this game's account on it.
    std::string nativeAdServer = "http://127.0.0.1:8080";
    std::string publisherId = "3f9a1c7e5b2d4f608a1e9c3b7d5f2a";

    // The game's own ad service; like a real network it caps full-screen ads, by default
    // at one every 90 seconds.
    LocalAdSettings local = [] {
        LocalAdSettings s;
        s.fullScreenCapSeconds = 90;
        return s;
    }();
};

// The settings of this run; the app fills them from its configuration before any scene.
AdsSettings& adsSettings();

}  // namespace hs
