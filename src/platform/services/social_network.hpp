#pragma once
// The social network as game code sees it: initialisation, a login with read permissions, the
// access token with the player's user id, graph requests, app requests (invites) and logout.
// Every handler runs on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hs {

struct SocialAccessToken {
    std::string tokenString;
    std::string userId;
};

// The outcome of a login, a graph request or an app request. `error` is empty on success;
// `rawResult` is the service's reply text (empty when cancelled or failed).
struct SocialResult {
    std::string error;
    bool cancelled = false;
    std::string rawResult;
};

struct AppRequest {
    std::string message;
    std::string title;
    std::vector<std::string> to;  // empty: the player picks the recipients
    std::vector<std::string> filters;
    std::vector<std::string> excludeIds;
    std::optional<int> maxRecipients;
    std::string data;
};

class SocialNetworkClient {
public:
    using ResultHandler = std::function<void(const SocialResult&)>;

    virtual ~SocialNetworkClient() = default;

    // `onInitialized` runs once set-up has finished (successfully or not: ask
    // isInitialized()); `onHideOrShow(false)` runs when the client's own screens cover the
    // game and `onHideOrShow(true)` when they are gone again.
    virtual void init(std::function<void()> onInitialized,
                      std::function<void(bool shown)> onHideOrShow) = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isLoggedIn() const = 0;
    virtual void activateApp() = 0;
    virtual void logInWithReadPermissions(const std::vector<std::string>& permissions,
                                          ResultHandler onResult) = 0;
    // Set while logged in.
    virtual std::optional<SocialAccessToken> currentAccessToken() const = 0;
    // GET on a graph path such as "/me/friends".
    virtual void graphGet(const std::string& path, ResultHandler onResult) = 0;
    // DELETE on a graph path, such as an answered invite's "/me/apprequests/ID".
    virtual void graphDelete(const std::string& path, ResultHandler onResult) = 0;
    virtual void appRequest(const AppRequest& request, ResultHandler onResult) = 0;
    virtual void logOut() = 0;
};

}  // namespace hs
