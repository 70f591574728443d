#include "app/front_services.hpp"

#include <SDL.h>

#include "app/sign_in_answerer.hpp"
#include "platform/log.hpp"
#include "platform/services/backend_api.hpp"
#include "platform/services/services.hpp"
#include "social/social_settings.hpp"

#ifndef HS_VERSION
#define HS_VERSION "0.0.0"
#endif

namespace hs {

namespace {
LocalAdSettings localAds(const Config& config, bool unattended) {
    LocalAdSettings s = config.ads.local;
    // -1 stands for no automatic closing: with a player present, the ad waits to be closed by
    // hand.
    s.autoCloseSeconds = unattended ? config.adAutoCloseSeconds : -1;
    // The house ad: this game, with the island's picture from the game's sprites.
    s.promotion = {"Hide & Seek", "Hide in the jungle, seek on the island!", "env_island",
                   "Play now", "icon_close"};
    return s;
}

// "host:port" of the back end, for the reachability probe.
std::string hostAndPort(const std::string& url) {
    auto address = parseWebAddress(url);
    return address ? address->hostAndPort() : "";
}

ServerAuthService::Settings authSettings(const Config& config) {
    ServerAuthService::Settings s;
    s.serverUrl = config.social.url;
    s.tls = config.tls;
    return s;
}

ServerCloudDatabase::Settings databaseSettings(const Config& config) {
    ServerCloudDatabase::Settings s;
    s.tls = config.tls;
    return s;
}

DesktopDevice::Settings deviceSettings(const Config& config, const std::filesystem::path& dataDir,
                                       bool headless) {
    DesktopDevice::Settings s;
    s.headless = headless;
    s.dataDir = dataDir;
    s.appVersion = HS_VERSION;
    s.packageId = config.packageId;
    s.reachabilityAddress = hostAndPort(config.social.url);
    return s;
}
}  // namespace

FrontServices::FrontServices(Engine& engine, const Config& config,
                             const std::filesystem::path& dataDir, bool headless, bool unattended,
                             std::optional<SignInAccount> account)
    : http_(2, config.tls),
      analytics_(dataDir / "analytics.jsonl"),
      device_(deviceSettings(config, dataDir, headless)),
      ads_(engine, localAds(config, unattended)),
      auth_(authSettings(config), tokens_),
      database_(tokens_, databaseSettings(config)),
      cloudSetup_(config.social.url, dataDir),
      signInDialog_(engine),
      friendPicker_(engine) {
    SignInDialog* dialog = &signInDialog_;
    if (account) {
        answerer_ =
            std::make_unique<SignInAnswerer>(signInDialog_, account->user, account->password);
        dialog = answerer_.get();
    }
    social_ = std::make_unique<ServerSocialNetwork>(
        ServerSocialNetwork::Settings{config.social.url, dataDir / "social_session.json",
                                      config.tls},
        *dialog, friendPicker_);
    adsSettings() = config.ads;
    webSettings() = config.web;
    socialSettings() = {config.social.url, backend::trimmedUrl(config.social.url) + "/"};
    if (!headless)
        device_.clipboardWriter = [](const std::string& text) {
            if (SDL_SetClipboardText(text.c_str()) != 0)
                log::error(std::string("The clipboard could not be written: ") + SDL_GetError());
        };
    Services::setHttp(&http_);
    Services::setAnalytics(&analytics_);
    Services::setDevice(&device_);
    Services::setAdNetwork(&ads_);
    Services::setRewardedVideo(&ads_);
    Services::setSocial(social_.get());
    Services::setAuth(&auth_);
    Services::setDatabase(&database_);
    Services::setCloudSetup(&cloudSetup_);
}

FrontServices::~FrontServices() {
    // Runs before any member is destroyed, so the table does not keep pointers to dead services.
    Services::clear();
}

}  // namespace hs
