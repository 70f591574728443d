#pragma once
// The social network for tests: every call is recorded, and the test answers logins, graph
// requests and invites when it chooses (or lets them be answered at once). Like the real
// client it covers the game (hide-or-show false) while a login waits for the player.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_thread.hpp"
#include "platform/services/social_network.hpp"

namespace hs {

class ScriptedSocialNetwork final : public SocialNetworkClient {
public:
    bool initSucceeds = true;
    // Set: logins succeed at once with this account; empty: they wait for answerLogin.
    std::optional<SocialAccessToken> autoLogin;
    // Replies by graph path; a path without one waits for answerGraph.
    std::map<std::string, SocialResult> graphReplies;

    void init(std::function<void()> onInitialized,
              std::function<void(bool shown)> onHideOrShow) override;
    bool isInitialized() const override { return initialized_; }
    bool isLoggedIn() const override { return token_.has_value(); }
    void activateApp() override { ++activations_; }
    void logInWithReadPermissions(const std::vector<std::string>& permissions,
                                  ResultHandler onResult) override;
    std::optional<SocialAccessToken> currentAccessToken() const override { return token_; }
    void graphGet(const std::string& path, ResultHandler onResult) override;
    // Recorded and answered as a graph request of path "DELETE PATH".
    void graphDelete(const std::string& path, ResultHandler onResult) override;
    void appRequest(const AppRequest& request, ResultHandler onResult) override;
    void logOut() override;

    // Ends the waiting login: logged in as `token`, or (nullopt) cancelled.
    void answerLogin(std::optional<SocialAccessToken> token);
    void answerGraph(const std::string& path, const SocialResult& result);
    void answerAppRequest(const SocialResult& result);

    bool loginWaiting() const { return bool(pendingLogin_); }
    const std::vector<std::string>& lastPermissions() const { return permissions_; }
    const std::vector<std::string>& graphRequests() const { return graphPaths_; }
    const std::vector<AppRequest>& appRequests() const { return appRequests_; }
    int activations() const { return activations_; }
    int logins() const { return logins_; }
    int logouts() const { return logouts_; }

private:
    void finishLogin(std::optional<SocialAccessToken> token);

    bool initialized_ = false;
    std::function<void(bool)> onHideOrShow_;
    std::optional<SocialAccessToken> token_;
    ResultHandler pendingLogin_;
    std::map<std::string, std::deque<ResultHandler>> pendingGraph_;
    ResultHandler pendingAppRequest_;
    std::vector<std::string> permissions_;
    std::vector<std::string> graphPaths_;
    std::vector<AppRequest> appRequests_;
    int activations_ = 0, logins_ = 0, logouts_ = 0;
    MainThreadGuard guard_;
};

}  // namespace hs
