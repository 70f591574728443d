#include "platform/services/scripted_social_network.hpp"

namespace hs {

void ScriptedSocialNetwork::init(std::function<void()> onInitialized,
                                 std::function<void(bool shown)> onHideOrShow) {
    onHideOrShow_ = std::move(onHideOrShow);
    guard_.post([this, onInitialized = std::move(onInitialized)] {
        // initSucceeds is read when the post runs, and onInitialized is called on failure too,
        // without being told the outcome.
        initialized_ = initSucceeds;
        if (onInitialized) onInitialized();
    });
}

void ScriptedSocialNetwork::logInWithReadPermissions(const std::vector<std::string>& permissions,
                                                     ResultHandler onResult) {
    ++logins_;
    permissions_ = permissions;
    pendingLogin_ = std::move(onResult);
    if (onHideOrShow_) onHideOrShow_(false);
    if (autoLogin) guard_.post([this, token = *autoLogin] { finishLogin(token); });
}

void ScriptedSocialNetwork::answerLogin(std::optional<SocialAccessToken> token) {
    finishLogin(std::move(token));
}

void ScriptedSocialNetwork::finishLogin(std::optional<SocialAccessToken> token) {
    // With no login waiting the answer is dropped, and the token stays as it was.
    if (!pendingLogin_) return;
    ResultHandler handler = std::move(pendingLogin_);
    // Emptied before the handler runs, so the handler can start another login without having it
    // wiped.
    pendingLogin_ = nullptr;
    SocialResult result;
    if (token) {
        token_ = token;
        result.rawResult = R"({"user_id": ")" + token->userId + R"("})";
    } else {
        result.cancelled = true;
    }
    if (onHideOrShow_) onHideOrShow_(true);
    handler(result);
}

void ScriptedSocialNetwork::graphGet(const std::string& path, ResultHandler onResult) {
    graphPaths_.push_back(path);
    // A preset reply is not used up: each request for that path gets it.
    if (auto found = graphReplies.find(path); found != graphReplies.end()) {
        guard_.post([onResult = std::move(onResult), result = found->second] {
            if (onResult) onResult(result);
        });
        return;
    }
    pendingGraph_[path].push_back(std::move(onResult));
}

void ScriptedSocialNetwork::graphDelete(const std::string& path, ResultHandler onResult) {
    graphGet("DELETE " + path, std::move(onResult));
}

void ScriptedSocialNetwork::answerGraph(const std::string& path, const SocialResult& result) {
    auto found = pendingGraph_.find(path);
    // An answered path keeps its entry with an empty queue, so both cases are checked. Requests
    // for one path are answered oldest first.
    if (found == pendingGraph_.end() || found->second.empty()) return;
    ResultHandler handler = std::move(found->second.front());
    found->second.pop_front();
    if (handler) handler(result);
}

void ScriptedSocialNetwork::appRequest(const AppRequest& request, ResultHandler onResult) {
    appRequests_.push_back(request);
    pendingAppRequest_ = std::move(onResult);
}

void ScriptedSocialNetwork::answerAppRequest(const SocialResult& result) {
    ResultHandler handler = std::move(pendingAppRequest_);
    // Cleared first, as in finishLogin(), so the handler may send a new request.
    pendingAppRequest_ = nullptr;
    if (handler) handler(result);
}

void ScriptedSocialNetwork::logOut() {
    ++logouts_;
    token_.reset();
}

}  // namespace hs
