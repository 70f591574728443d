#pragma once
// The device and online services of one run of the game, installed for game code while this
// object lives: the local ad service, analytics in the data directory, the desktop device,
// the HTTP client, and the back end's social network, sign-in and cloud database clients with
// their dialogs. Declare it after the engine so that it goes first.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/config.hpp"
#include "platform/engine.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/cloud_setup.hpp"
#include "platform/services/device.hpp"
#include "platform/services/http_client.hpp"
#include "platform/services/local_ad_service.hpp"
#include "platform/services/server_auth_service.hpp"
#include "platform/services/server_cloud_database.hpp"
#include "platform/services/server_social_network.hpp"
#include "platform/services/widget_social_dialogs.hpp"

namespace hs {

class SignInAnswerer;

// The account a bot or test signs in with whenever the sign-in dialog opens.
struct SignInAccount {
    std::string user, password;
};

class FrontServices {
public:
    // `headless`: no window (the device only logs). `unattended`: nobody closes ads (headless
    // and bot runs), so shown ads close by themselves after the configured time.
    FrontServices(Engine& engine, const Config& config, const std::filesystem::path& dataDir,
                  bool headless, bool unattended, std::optional<SignInAccount> account = {});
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
    std::shared_ptr<IdTokenStore> tokens_ = std::make_shared<IdTokenStore>();
    ServerAuthService auth_;
    ServerCloudDatabase database_;
    LocalCloudSetup cloudSetup_;
    WidgetSignInDialog signInDialog_;
    WidgetFriendPicker friendPicker_;
    std::unique_ptr<SignInAnswerer> answerer_;
    std::unique_ptr<ServerSocialNetwork> social_;
};

}  // namespace hs
