#pragma once
// Our own social network (the back end's accounts service) behind SocialNetworkClient. A
// login reuses the access token saved by the last one (a file of mode 0600) while the server
// still accepts it; otherwise the sign-in dialog asks for a user name and password. Invites
// let the player pick friends in the friend picker.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/main_thread.hpp"
#include "platform/services/http_client.hpp"
#include "platform/services/social_dialogs.hpp"
#include "platform/services/social_network.hpp"

namespace hs {

class ServerSocialNetwork final : public SocialNetworkClient {
public:
    struct Settings {
        std::string serverUrl;            // "http://127.0.0.1:8080"
        std::filesystem::path tokenFile;  // empty: nothing is kept between runs
        TlsSettings tls;                  // for an https:// server
    };
    ServerSocialNetwork(Settings settings, SignInDialog& dialog, FriendPicker& picker);

    void init(std::function<void()> onInitialized,
              std::function<void(bool shown)> onHideOrShow) override;
    bool isInitialized() const override { return initialized_; }
    bool isLoggedIn() const override { return token_.has_value(); }
    void activateApp() override {}
    void logInWithReadPermissions(const std::vector<std::string>& permissions,
                                  ResultHandler onResult) override;
    std::optional<SocialAccessToken> currentAccessToken() const override { return token_; }
    void graphGet(const std::string& path, ResultHandler onResult) override;
    void graphDelete(const std::string& path, ResultHandler onResult) override;
    void appRequest(const AppRequest& request, ResultHandler onResult) override;
    void logOut() override;

private:
    void checkSavedToken(ResultHandler onResult);
    void openDialog(ResultHandler onResult);
    void submit(const SignInForm& form);
    void requestToken(const SignInForm& form);
    void finishDialog(const SocialResult& result);
    void graph(const std::string& path, HttpBody body, ResultHandler onResult);
    void pickRecipients(const AppRequest& request, ResultHandler onResult);
    void sendAppRequest(const AppRequest& request, ResultHandler onResult);
    void adopt(const SocialAccessToken& token, double expiresInSeconds);
    void forget();
    std::optional<SocialAccessToken> loadToken() const;

    Settings settings_;
    SignInDialog& dialog_;
    FriendPicker& picker_;
    HttpClient http_;
    bool initialized_ = false;
    std::function<void(bool)> onHideOrShow_;
    std::optional<SocialAccessToken> token_;
    ResultHandler dialogResult_;  // the login waiting for the dialog
    int dialogs_ = 0;             // opened so far: a reply to a cancelled one is dropped
    MainThreadGuard guard_;
};

}  // namespace hs
