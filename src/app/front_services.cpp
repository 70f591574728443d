#include "app/front_services.hpp"

#include <SDL.h>

#include "platform/log.hpp"
#include "platform/services/services.hpp"

#ifndef HS_VERSION
#define HS_VERSION "0.0.0"
#endif

namespace hs {

namespace {
LocalAdSettings localAds(const Config& config, bool unattended) {
    LocalAdSettings s = config.ads.local;
    s.autoCloseSeconds = unattended ? config.adAutoCloseSeconds : -1;
    return s;
}
}  // namespace

FrontServices::FrontServices(Engine& engine, const Config& config,
                             const std::filesystem::path& dataDir, bool headless, bool unattended)
    : http_(2),
      analytics_(dataDir / "analytics.jsonl"),
      device_(DesktopDevice::Settings{headless, dataDir, HS_VERSION, config.packageId, 3.5f}),
      ads_(engine, localAds(config, unattended)) {
    adsSettings() = config.ads;
    webSettings() = config.web;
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
}

FrontServices::~FrontServices() {
    Services::clear();
}

}  // namespace hs
