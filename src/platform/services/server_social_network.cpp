#include "platform/services/server_social_network.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "platform/services/backend_api.hpp"

namespace hs {

namespace {

// Wall-clock time, because the expiry is written to a file and must still mean something after a
// restart.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Written whole to a temporary file first, so a crash never leaves half a token behind; the
// file is private to the player from its first byte.
bool writePrivateFile(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open() counts only when the file is created; fchmod() covers a temporary
    // file left by an earlier run. A short write counts as failure, and fsync() puts the text on
    // disk before the rename gives it the final name.
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(fd) == 0;
    // close() stands first so that it runs even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    if (ok) std::filesystem::rename(temporary, path, ec);
    if (!ok || ec) std::filesystem::remove(temporary, ec);
    return ok && !ec;
}

std::string signInMessage(const HttpResponse& response) {
    if (response.timedOut) return "The server is not answering. Please try again later.";
    if (response.networkError()) return "Cannot reach the server. Check your connection.";
    if (response.status == 429) return "Too many attempts. Please wait a minute and try again.";
    std::string text = backend::errorText(response);
    return text.empty() ? "Sign-in failed." : text;
}

}  // namespace

ServerSocialNetwork::ServerSocialNetwork(Settings settings, SignInDialog& dialog,
                                         FriendPicker& picker)
    : settings_(std::move(settings)), dialog_(dialog), picker_(picker), http_(2, settings_.tls) {
    settings_.serverUrl = backend::trimmedUrl(settings_.serverUrl);
}

void ServerSocialNetwork::init(std::function<void()> onInitialized,
                               std::function<void(bool shown)> onHideOrShow) {
    onHideOrShow_ = std::move(onHideOrShow);
    // Posted, so the caller has returned from init() before onInitialized runs. It runs even
    // without a server address, and isInitialized() then stays false.
    guard_.post([this, onInitialized = std::move(onInitialized)] {
        initialized_ = !settings_.serverUrl.empty();
        if (!initialized_) log::error("Social network: no server address configured");
        if (onInitialized) onInitialized();
    });
}

// The requested permissions are not used; the handler gets its error at once when no login can
// start.
void ServerSocialNetwork::logInWithReadPermissions(const std::vector<std::string>&,
                                                   ResultHandler onResult) {
    if (!initialized_) {
        if (onResult) onResult({"the social network client is not initialised", false, ""});
        return;
    }
    // Both tests are needed: a login started without a handler leaves dialogResult_ empty although
    // the dialog is open.
    if (dialogResult_ || dialog_.isOpen()) {
        if (onResult) onResult({"a login is already in progress", false, ""});
        return;
    }
    if (loadToken()) {
        checkSavedToken(std::move(onResult));
    } else {
        openDialog(std::move(onResult));
    }
}

// The server still knows the saved token: logged in without asking. A token it refuses is
// forgotten and the player asked again.
void ServerSocialNetwork::checkSavedToken(ResultHandler onResult) {
    SocialAccessToken saved = *loadToken();
    http_.send(settings_.serverUrl + "/me", {}, backend::bearer(saved.tokenString), {},
               guard_.wrap([this, saved, onResult](const HttpResponse& response) mutable {
                   if (response.ok()) {
                       // Only the memory copy is set, since the file already holds this token.
                       token_ = saved;
                       log::info("Social network: logged in with the saved session");
                       if (onResult) onResult({"", false, response.body});
                   } else if (response.status == 401) {
                       log::info("Social network: the saved session has ended; signing in again");
                       forget();
                       openDialog(std::move(onResult));
                   } else if (onResult) {
                       // Other failures, such as no connection, say nothing about the token, so
                       // the file is kept for a later login.
                       onResult({backend::errorText(response), false, ""});
                   }
               }));
}

void ServerSocialNetwork::openDialog(ResultHandler onResult) {
    dialogResult_ = std::move(onResult);
    ++dialogs_;
    if (onHideOrShow_) onHideOrShow_(false);
    dialog_.open([this](const SignInForm& form) { submit(form); },
                 [this] {
                     finishDialog({"", true, ""});
                 });
}

void ServerSocialNetwork::submit(const SignInForm& form) {
    if (form.username.empty() || form.password.empty()) {
        dialog_.showError("Enter your user name and password.");
        return;
    }
    dialog_.setBusy(true);
    if (!form.createAccount) return requestToken(form);
    http_.send(settings_.serverUrl + "/accounts",
               backend::form(
                   {{"username", form.username},
                    {"password", form.password},
                    {"display_name", form.displayName.empty() ? form.username : form.displayName}}),
               {}, {}, guard_.wrap([this, form, dialog = dialogs_](const HttpResponse& response) {
                   if (!dialog_.isOpen() || dialog != dialogs_) return;  // cancelled meanwhile
                   if (!response.ok()) return dialog_.showError(signInMessage(response));
                   log::info("Social network: account " + form.username + " created");
                   requestToken(form);
               }));
}

void ServerSocialNetwork::requestToken(const SignInForm& form) {
    http_.send(
        settings_.serverUrl + "/oauth/token",
        backend::form(
            {{"grant_type", "password"}, {"username", form.username}, {"password", form.password}}),
        {}, {}, guard_.wrap([this, dialog = dialogs_](const HttpResponse& response) {
            if (!dialog_.isOpen() || dialog != dialogs_) return;  // cancelled meanwhile
            auto reply = nlohmann::json::parse(response.body, nullptr, false);
            bool good = response.ok() && reply.is_object() &&
                        reply.value("access_token", "") != "" && reply.value("user_id", "") != "";
            if (!good) {
                return dialog_.showError(response.ok() ? "The server's reply is not a token."
                                                       : signInMessage(response));
            }
            SocialAccessToken token{reply["access_token"], reply["user_id"]};
            double expiresIn = reply.value("expires_in", 0.0);
            adopt(token, expiresIn);
            nlohmann::json raw = {{"user_id", token.userId}, {"expires_in", expiresIn}};
            finishDialog({"", false, raw.dump()});
        }));
}

void ServerSocialNetwork::finishDialog(const SocialResult& result) {
    // Taken out and cleared before the call, because the handler may start another login, which
    // would otherwise be turned away as already in progress. A moved-from function has no defined
    // content, hence the explicit nullptr.
    ResultHandler handler = std::move(dialogResult_);
    dialogResult_ = nullptr;
    dialog_.close();
    if (onHideOrShow_) onHideOrShow_(true);
    if (handler) handler(result);
}

void ServerSocialNetwork::graphGet(const std::string& path, ResultHandler onResult) {
    graph(path, {}, std::move(onResult));
}

void ServerSocialNetwork::graphDelete(const std::string& path, ResultHandler onResult) {
    graph(path, {"DELETE", "", ""}, std::move(onResult));
}

void ServerSocialNetwork::graph(const std::string& path, HttpBody body, ResultHandler onResult) {
    if (!token_) {
        guard_.post([onResult] {
            if (onResult) onResult({"not logged in", false, ""});
        });
        return;
    }
    http_.send(settings_.serverUrl + path, std::move(body), backend::bearer(token_->tokenString),
               {}, [onResult](const HttpResponse& response) {
                   if (onResult) onResult({backend::errorText(response), false, response.body});
               });
}

void ServerSocialNetwork::appRequest(const AppRequest& request, ResultHandler onResult) {
    if (!token_) {
        guard_.post([onResult] {
            if (onResult) onResult({"not logged in", false, ""});
        });
        return;
    }
    // A request that names its recipients skips the picker, and with it the use of excludeIds and
    // maxRecipients.
    if (!request.to.empty()) return sendAppRequest(request, std::move(onResult));
    pickRecipients(request, std::move(onResult));
}

// Friends come in pages; the picker lists the first page of up to 100, enough for one invite.
void ServerSocialNetwork::pickRecipients(const AppRequest& request, ResultHandler onResult) {
    graphGet("/me/friends?limit=100", guard_.wrap([this, request,
                                                   onResult](const SocialResult& friends) {
        if (!friends.error.empty()) {
            if (onResult) onResult({friends.error, false, ""});
            return;
        }
        std::vector<PickableFriend> choices;
        auto reply = nlohmann::json::parse(friends.rawResult, nullptr, false);
        // Entries without a text id are skipped. A reply of another shape gives an empty list, and
        // the picker still opens.
        if (reply.is_object() && reply.contains("data") && reply["data"].is_array())
            for (const auto& entry : reply["data"])
                if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
                    choices.push_back({entry["id"], entry.value("name", "")});
        std::set<std::string> excluded(request.excludeIds.begin(), request.excludeIds.end());
        std::erase_if(choices, [&](const PickableFriend& f) { return excluded.count(f.id); });
        // The game is hidden only once the list has arrived, so a failed request for friends never
        // covers it. Both picker callbacks show it again.
        if (onHideOrShow_) onHideOrShow_(false);
        picker_.open(
            request.title, request.message, choices,
            [this, request, onResult](const std::vector<std::string>& ids) {
                picker_.close();
                if (onHideOrShow_) onHideOrShow_(true);
                AppRequest chosen = request;
                chosen.to = ids;
                // Keeps the first ones picked: five ids with a limit of three leave the first
                // three. Without a limit all are sent.
                if (request.maxRecipients && static_cast<int>(ids.size()) > *request.maxRecipients)
                    chosen.to.resize(*request.maxRecipients);
                sendAppRequest(chosen, onResult);
            },
            [this, onResult] {
                picker_.close();
                if (onHideOrShow_) onHideOrShow_(true);
                if (onResult) onResult({"", true, ""});
            });
    }));
}

void ServerSocialNetwork::sendAppRequest(const AppRequest& request, ResultHandler onResult) {
    nlohmann::json body = {{"message", request.message},
                           {"title", request.title},
                           {"to", request.to},
                           {"data", request.data}};
    http_.send(settings_.serverUrl + "/me/apprequests", backend::json(body.dump()),
               backend::bearer(token_->tokenString), {}, [onResult](const HttpResponse& response) {
                   std::string error = backend::errorText(response);
                   if (onResult) onResult({error, false, error.empty() ? response.body : ""});
               });
}

void ServerSocialNetwork::logOut() {
    if (token_) {
        // The server forgets the token; whether it could be told changes nothing here.
        http_.send(settings_.serverUrl + "/me/permissions", {"DELETE", "", ""},
                   backend::bearer(token_->tokenString));
    }
    // Comes after the request, which needs the token that forget() clears. It also runs when
    // nobody is logged in, so a saved session is removed in that case too.
    forget();
}

// The token counts for this run even without a file to keep it in.
void ServerSocialNetwork::adopt(const SocialAccessToken& token, double expiresInSeconds) {
    token_ = token;
    if (settings_.tokenFile.empty()) return;
    nlohmann::json saved = {
        {"access_token", token.tokenString},
        {"user_id", token.userId},
        {"expires_at", expiresInSeconds > 0 ? nowSeconds() + expiresInSeconds : 0.0}};
    // With the clock at 1000 and a lifetime of 3600, expires_at is 4600. An unknown lifetime is
    // saved as 0, which loadToken() takes as no expiry.
    if (!writePrivateFile(settings_.tokenFile, saved.dump()))
        log::error("Social network: could not keep the session in " + settings_.tokenFile.string());
}

void ServerSocialNetwork::forget() {
    token_.reset();
    // The error code keeps remove() from throwing; a file that does not exist is no error.
    std::error_code ec;
    if (!settings_.tokenFile.empty()) std::filesystem::remove(settings_.tokenFile, ec);
}

std::optional<SocialAccessToken> ServerSocialNetwork::loadToken() const {
    if (settings_.tokenFile.empty()) return std::nullopt;
    std::ifstream in(settings_.tokenFile);
    // No file is the normal state before the first login, so it is not logged, unlike a damaged
    // one below.
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto saved = nlohmann::json::parse(text.str(), nullptr, false);
    if (!saved.is_object() || !saved.contains("access_token") ||
        !saved["access_token"].is_string() || !saved.contains("user_id") ||
        !saved["user_id"].is_string()) {
        log::error("Social network: the saved session " + settings_.tokenFile.string() +
                   " is unreadable; signing in again");
        return std::nullopt;
    }
    double expiresAt = saved.value("expires_at", 0.0);
    // An expired token is passed over without asking the server, and the player goes straight to
    // the dialog. The file stays until forget() removes it or adopt() replaces it.
    if (expiresAt > 0 && expiresAt <= nowSeconds()) return std::nullopt;
    return SocialAccessToken{saved["access_token"], saved["user_id"]};
}

}  // namespace hs
