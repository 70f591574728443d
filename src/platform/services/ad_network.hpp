#pragma once
// Full-screen ads between screens: an interstitial network and a rewarded-video service.
// Game code sees only these interfaces; the implementation behind them is the local ad
// service today and can be a real network's client later. Every event is delivered on the
// main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hs {

// What an ad request says about the audience.
struct AdRequest {
    std::vector<std::string> testDevices;
    std::vector<std::string> keywords;
    std::string gender;    // "male", "female" or empty
    std::string birthday;  // "YYYY-MM-DD" or empty
    bool childDirected = false;
    std::map<std::string, std::string> extras;
};

// One interstitial: created for an ad unit, loaded once, shown at most once.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;

    std::function<void()> onLoaded;
    std::function<void(const std::string& message)> onFailedToLoad;
    std::function<void()> onOpened;
    std::function<void()> onClosed;
    std::function<void()> onLeftApplication;

    virtual const std::string& adUnit() const = 0;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
    // Releases the ad: no event is delivered any more. An ad already on screen stays there
    // until it is closed.
    virtual void destroy() = 0;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual void initialize(const std::string& appId) = 0;
    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnit) = 0;
};

enum class ShowResult { Finished, Skipped, Failed };
const char* showResultName(ShowResult result);

class RewardedVideoService {
public:
    virtual ~RewardedVideoService() = default;
    virtual void initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool isInitialized() const = 0;
    // An empty placement is the service's default placement.
    virtual bool isReady(const std::string& placement = "") const = 0;
    virtual void show(const std::string& placement = "",
                      std::function<void(ShowResult)> onResult = nullptr) = 0;
};

}  // namespace hs
