#pragma once
// The device and online services of one run of the game, installed for game code while this
// object lives: the local ad service, analytics in the data directory, the desktop device and
// the HTTP client. Declare it after the engine so that it goes first.
#include <filesystem>
#include <memory>

#include "app/config.hpp"
#include "platform/engine.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/device.hpp"
#include "platform/services/http_client.hpp"
#include "platform/services/local_ad_service.hpp"

namespace hs {

class FrontServices {
public:
    // `headless`: no window (the device only logs). `unattended`: nobody closes ads (headless
    // and bot runs), so shown ads close by themselves after the configured time.
    FrontServices(Engine& engine, const Config& config, const std::filesystem::path& dataDir,
                  bool headless, bool unattended);
    FrontServices(Engine& engine, const Config& config, const std::filesystem::path& dataDir,
                  bool headless)
        : FrontServices(engine, config, dataDir, headless, headless) {}
    ~FrontServices();
    FrontServices(const FrontServices&) = delete;
    FrontServices& operator=(const FrontServices&) = delete;

    DesktopDevice& device() { return device_; }
    LocalAdService& ads() { return ads_; }

private:
    HttpClient http_;
    JsonLinesAnalytics analytics_;
    DesktopDevice device_;
    LocalAdService ads_;
};

}  // namespace hs
