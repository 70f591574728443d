#include "platform/services/services.hpp"

#include "platform/log.hpp"
#include "platform/main_thread.hpp"

namespace hs {

namespace {

// Hands out interstitials that never fill. Each load ends in the failure handler, so game code
// follows the path it needs anyway for a network with no ad to give.
class NoAdNetwork final : public AdNetwork {
    class NoAd final : public InterstitialAd {
    public:
        explicit NoAd(std::string unit) : unit_(std::move(unit)) {}
        const std::string& adUnit() const override { return unit_; }
        void load(const AdRequest&) override {
            log::info("No ad network installed: interstitial " + unit_ + " not filled");
            // Runs inside load(), so a handler assigned after load() misses this failure. After
            // destroy() the handler is null and a further load() only logs.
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

// Initialized and ready are separate here: initialize() sets the flag, but isReady() stays false
// whatever is asked for.
class NoRewardedVideo final : public RewardedVideoService {
public:
    void initialize(const std::string&, bool) override { initialized_ = true; }
    bool isInitialized() const override { return initialized_; }
    bool isReady(const std::string&) const override { return false; }
    void show(const std::string&, std::function<void(ShowResult)> onResult) override {
        // A caller that skips isReady() still gets an answer, before show() returns.
        if (onResult) onResult(ShowResult::Failed);
    }

private:
    bool initialized_ = false;
};

// Logs the event's name only; the parameter map is dropped.
class LogOnlyAnalytics final : public Analytics {
public:
    void customEvent(const std::string& name, const std::map<std::string, std::string>&) override {
        log::info("Analytics event " + name);
    }
};

// Without cloud services the set-up check fails, so the game never tries to sign in.
class NoCloudSetup final : public CloudSetup {
public:
    void checkDependencies(std::function<void(const DependencyCheck&)> onDone) override {
        // The lambda holds its own copy of onDone, because it may run after checkDependencies()
        // has returned and the parameter is gone.
        MainThreadQueue::post([onDone] {
            if (onDone)
                onDone({DependencyCheck::Status::Unavailable, "no cloud services installed"});
        });
    }
};

class NoSocialNetwork final : public SocialNetworkClient {
public:
    void init(std::function<void()> onInitialized, std::function<void(bool)>) override {
        if (onInitialized) MainThreadQueue::post(onInitialized);
    }
    bool isInitialized() const override { return false; }
    bool isLoggedIn() const override { return false; }
    void activateApp() override {}
    void logInWithReadPermissions(const std::vector<std::string>&,
                                  ResultHandler onResult) override {
        if (onResult) onResult({"no social network installed", false, ""});
    }
    std::optional<SocialAccessToken> currentAccessToken() const override { return {}; }
    void graphGet(const std::string&, ResultHandler onResult) override {
        if (onResult) onResult({"no social network installed", false, ""});
    }
    void graphDelete(const std::string&, ResultHandler onResult) override {
        if (onResult) onResult({"no social network installed", false, ""});
    }
    void appRequest(const AppRequest&, ResultHandler onResult) override {
        if (onResult) onResult({"no social network installed", false, ""});
    }
    void logOut() override {}
};

class NoAuthService final : public AuthService {
public:
    void signInWithAccessToken(const std::string&,
                               std::function<void(const AuthSignInResult&)> onDone) override {
        AuthSignInResult result;
        result.error = "no authentication service installed";
        if (onDone) onDone(result);
    }
    std::optional<AuthUser> currentUser() const override { return {}; }
    void signOut() override {}
    int addStateChanged(std::function<void()>) override { return 0; }
    void removeStateChanged(int) override {}
};

class NoCloudDatabase final : public CloudDatabase {
public:
    void setDatabaseUrl(const std::string&) override {}
    void setValue(const std::string& path, const nlohmann::json&) override {
        // The value is dropped and only the path is logged.
        log::info("No cloud database installed: " + path + " not written");
    }
    void readOnce(const std::string& path,
                  std::function<void(const DatabaseRead&)> onDone) override {
        DatabaseRead read;
        read.error = "no cloud database installed";
        // The path is filled in even on failure, so a handler shared by several reads can tell
        // which one failed.
        read.snapshot.path = path;
        if (onDone) onDone(read);
    }
    int subscribe(const std::string& path,
                  std::function<void(const ValueChange&)> onChange) override {
        // Calls the handler once, with the error and no value. This happens before subscribe()
        // returns, so the handler cannot rely on the returned id yet.
        if (onChange) onChange({"no cloud database installed", {path, std::nullopt}});
        return 0;
    }
    void unsubscribe(int) override {}
};

// Non-owning pointers: null means the getter uses its fallback, and nothing here deletes a
// service.
struct Installed {
    AdNetwork* ads = nullptr;
    RewardedVideoService* rewarded = nullptr;
    Analytics* analytics = nullptr;
    Device* device = nullptr;
    HttpClient* http = nullptr;
    SocialNetworkClient* social = nullptr;
    AuthService* auth = nullptr;
    CloudDatabase* database = nullptr;
    CloudSetup* cloudSetup = nullptr;
};

// A local static is built on first use, so a setter called while other globals are still being
// constructed already finds it ready.
Installed& installed() {
    static Installed i;
    return i;
}

}  // namespace

// The choice is made on every call. A reference kept from an earlier call does not follow a later
// setAdNetwork(), so ask again after a change. The same holds for the getters below.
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
    static DesktopDevice fallback([] {
        DesktopDevice::Settings s;
        s.appVersion = "0.0.0";
        s.packageId = "unknown";
        return s;
    }());
    return installed().device ? *installed().device : fallback;
}

HttpClient& Services::http() {
    // Tested before the static is reached, so the fallback client is built only if someone asks
    // while none is installed. The other getters build theirs on the first call in either case.
    if (installed().http) return *installed().http;
    static HttpClient fallback(1);
    return fallback;
}

SocialNetworkClient& Services::social() {
    static NoSocialNetwork fallback;
    return installed().social ? *installed().social : fallback;
}

AuthService& Services::auth() {
    static NoAuthService fallback;
    return installed().auth ? *installed().auth : fallback;
}

CloudDatabase& Services::database() {
    static NoCloudDatabase fallback;
    return installed().database ? *installed().database : fallback;
}

CloudSetup& Services::cloudSetup() {
    static NoCloudSetup fallback;
    return installed().cloudSetup ? *installed().cloudSetup : fallback;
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
void Services::setSocial(SocialNetworkClient* client) {
    installed().social = client;
}
void Services::setAuth(AuthService* service) {
    installed().auth = service;
}
void Services::setDatabase(CloudDatabase* database) {
    installed().database = database;
}
void Services::setCloudSetup(CloudSetup* setup) {
    installed().cloudSetup = setup;
}
void Services::clear() {
    // Assigning a default Installed sets every pointer to null at once. The services themselves
    // are not destroyed; their owners still do that.
    installed() = {};
}

}  // namespace hs
