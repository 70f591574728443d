// The game's social network and sign-in clients against our own server in process: the wire
// forms each side speaks must meet. Accounts are made from the dialog, friends come back as
// the friends sweep reads them, an invite reaches a friend, and pictures decode.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/main_thread.hpp"
#include "platform/services/http_client.hpp"
#include "platform/services/server_auth_service.hpp"
#include "platform/services/server_social_network.hpp"
#include "server/web/web_services.hpp"
#include "support/scratch_dir.hpp"

namespace hs::test {
namespace {

using nlohmann::json;

// Drains the main-thread queue, as frames would, for up to five seconds until `done` holds.
bool pump(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        MainThreadQueue::drain();
        // Tested after each drain, so the effect of a callback that just ran is seen in the same
        // pass. The callbacks run on the test's own thread and may therefore set plain locals.
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Answers the sign-in dialog with one form, at once.
class FormDialog final : public SignInDialog {
public:
    explicit FormDialog(SignInForm form) : form_(std::move(form)) {}
    void open(std::function<void(const SignInForm&)> onSubmit, std::function<void()>) override {
        open_ = true;
        // Posted, not called from inside open(), so the client has returned from open() before the
        // form arrives. The task holds this dialog's address, so the dialog must still exist when
        // the queue is drained.
        MainThreadQueue::post([this, onSubmit] { onSubmit(form_); });
    }
    void setBusy(bool) override {}
    void showError(const std::string& text) override { errors.push_back(text); }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    std::vector<std::string> errors;

private:
    SignInForm form_;
    bool open_ = false;
};

// Answers any request to pick friends with a cancel, again through the queue, so a flow that did
// open the picker would end without choosing anyone.
class NoPicker final : public FriendPicker {
public:
    void open(const std::string&, const std::string&, const std::vector<PickableFriend>&,
              std::function<void(const std::vector<std::string>&)>,
              std::function<void()> onCancel) override {
        MainThreadQueue::post(onCancel);
    }
    void close() override {}
    bool isOpen() const override { return false; }
};

// Gives each test a running server with its own data directory, and wraps the clients' callback
// calls in helpers that pump the queue until an answer is in.
class SocialServer : public ::testing::Test {
protected:
    SocialServer() {
        server::WebSettings settings;
        settings.http.port = 0;
        settings.http.accessLog = false;
        settings.accounts.passwordCost = {1, 8};
        web = std::make_unique<server::WebServices>(settings, dataDir, metrics);
        std::string error;
        // EXPECT is used because a fatal ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(web->start(error)) << error;
    }
    ~SocialServer() override { web->stop(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(web->port()); }

    // Signs a player up through the game's dialog; returns the client, logged in.
    std::unique_ptr<ServerSocialNetwork> player(FormDialog& dialog) {
        auto client = std::make_unique<ServerSocialNetwork>(
            ServerSocialNetwork::Settings{url(), ""}, dialog, picker);
        bool ready = false;
        client->init([&] { ready = true; }, [](bool) {});
        // The client must report ready before the login starts; the second pump then delivers the
        // dialog's form and waits for the server's answer.
        EXPECT_TRUE(pump([&] { return ready; }));
        std::optional<SocialResult> result;
        client->logInWithReadPermissions({"public_profile", "email", "user_friends"},
                                         [&](const SocialResult& r) { result = r; });
        EXPECT_TRUE(pump([&] { return result.has_value(); }));
        EXPECT_TRUE(client->isLoggedIn()) << (result ? result->error : "no answer");
        return client;
    }
    // Turns a callback into a return value. On a timeout the caller gets a result saying "no
    // answer" instead of an empty optional.
    SocialResult graph(ServerSocialNetwork& client, const std::string& path) {
        std::optional<SocialResult> result;
        client.graphGet(path, [&](const SocialResult& r) { result = r; });
        EXPECT_TRUE(pump([&] { return result.has_value(); }));
        return result.value_or(SocialResult{"no answer", false, ""});
    }
    std::shared_ptr<const Image> picture(const std::string& address) {
        HttpOptions options;
        // Without this option the test would have no decoded image to compare, only the reply
        // itself.
        options.decodeImage = true;
        auto request = http.get(address, {}, options);
        EXPECT_TRUE(pump([&] { return request->isDone(); }));
        return request->response().image;
    }

    // Declared ahead of web because the constructor passes the directory and the metrics to it;
    // members are destroyed in reverse order, so web goes first.
    std::string dataDir = scratchDir("social-server");
    server::Metrics metrics;
    std::unique_ptr<server::WebServices> web;
    HttpClient http{2};
    NoPicker picker;
};

TEST_F(SocialServer, TheGamesClientsSignUpFindFriendsInviteThemAndLoadTheirPictures) {
    FormDialog annDialog({"ann", "ann's password", true, "Ann Lee"}),
        bobDialog({"bob", "bob's password", true});
    auto ann = player(annDialog);
    auto bob = player(bobDialog);
    std::string annId = ann->currentAccessToken()->userId,
                bobId = bob->currentAccessToken()->userId;
    web->stores().accounts().befriend(annId, bobId);

    SocialResult friends = graph(*ann, "/me/friends");
    ASSERT_TRUE(friends.error.empty()) << friends.error;
    EXPECT_EQ(json::parse(friends.rawResult)["data"],
              (json::array({{{"name", "bob"}, {"id", bobId}}})));

    std::optional<SocialResult> sent;
    ann->appRequest({"Come and hide!", "Hide & Seek", {bobId}, {}, {}, {}, ""},
                    [&](const SocialResult& r) { sent = r; });
    ASSERT_TRUE(pump([&] { return sent.has_value(); }));
    EXPECT_TRUE(sent->error.empty()) << sent->error;
    EXPECT_FALSE(sent->rawResult.empty()) << "the invite's result panel needs the raw reply";
    // Bob reads it under Ann's display name and takes it off once answered.
    SocialResult received = graph(*bob, "/me/apprequests");
    json invites = json::parse(received.rawResult, nullptr, false);
    ASSERT_TRUE(invites.is_object() && invites["data"].size() == 1) << received.rawResult;
    EXPECT_EQ(invites["data"][0]["from"], (json{{"id", annId}, {"name", "Ann Lee"}}));
    std::optional<SocialResult> removed;
    bob->graphDelete("/me/apprequests/" + invites["data"][0]["id"].get<std::string>(),
                     [&](const SocialResult& r) { removed = r; });
    ASSERT_TRUE(pump([&] { return removed.has_value(); }));
    EXPECT_TRUE(removed->error.empty()) << removed->error;
    EXPECT_EQ(json::parse(graph(*bob, "/me/apprequests").rawResult)["data"], json::array());

    auto tokens = std::make_shared<IdTokenStore>();
    ServerAuthService auth({url()}, tokens);
    std::optional<AuthSignInResult> signedIn;
    auth.signInWithAccessToken(ann->currentAccessToken()->tokenString,
                               [&](const AuthSignInResult& r) { signedIn = r; });
    ASSERT_TRUE(pump([&] { return signedIn.has_value(); }));
    ASSERT_EQ(signedIn->status, AuthSignInResult::Status::Succeeded) << signedIn->error;
    EXPECT_EQ(signedIn->user.displayName, "Ann Lee") << "the name asked at Create account";
    auto caller = web->callers().verify(tokens->get());
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->socialId, annId);

    // The player's own picture by the sign-in's address, a friend's as the sweep builds it.
    auto own = picture(signedIn->user.photoUrl);
    auto friendsPicture = picture(url() + "/" + bobId + "/picture");
    ASSERT_TRUE(own && friendsPicture);
    EXPECT_EQ(own->width, 128);
    EXPECT_EQ(own->height, 128);
    EXPECT_NE(own->rgba, friendsPicture->rgba) << "each player has a picture of their own";
    EXPECT_EQ(picture(signedIn->user.photoUrl)->rgba, own->rgba) << "and keeps it";

    // Logging out of the social network leaves the sign-in alone.
    ann->logOut();
    EXPECT_TRUE(pump([&] { return http.inFlight() == 0; }));
    EXPECT_TRUE(web->callers().verify(tokens->get()));
}

TEST_F(SocialServer, TheDialogShowsTheServersWordsForAWrongPasswordAndATakenName) {
    FormDialog first({"ann", "ann's password", true});
    // Only the account matters: the returned client is dropped at once, leaving "ann" registered
    // for both cases below.
    player(first);
    FormDialog wrong({"ann", "not the password", false});
    auto client = std::make_unique<ServerSocialNetwork>(ServerSocialNetwork::Settings{url(), ""},
                                                        wrong, picker);
    bool ready = false;
    client->init([&] { ready = true; }, [](bool) {});
    ASSERT_TRUE(pump([&] { return ready; }));
    // The result is ignored because the refusal is expected in the dialog. FormDialog submits its
    // form once per open(), so the same wrong password is not sent in a loop.
    client->logInWithReadPermissions({}, [](const SocialResult&) {});
    ASSERT_TRUE(pump([&] { return !wrong.errors.empty(); }));
    EXPECT_EQ(wrong.errors[0], "Wrong user name or password.");

    // Differs from the registered "ann" only in case, so the refusal shows that names are compared
    // without regard to it, while the message repeats the name as typed.
    FormDialog taken({"ANN", "another password", true});
    auto again = std::make_unique<ServerSocialNetwork>(ServerSocialNetwork::Settings{url(), ""},
                                                       taken, picker);
    // Still true from the first client; without the reset the pump below would return before this
    // one is ready.
    ready = false;
    again->init([&] { ready = true; }, [](bool) {});
    ASSERT_TRUE(pump([&] { return ready; }));
    again->logInWithReadPermissions({}, [](const SocialResult&) {});
    ASSERT_TRUE(pump([&] { return !taken.errors.empty(); }));
    EXPECT_EQ(taken.errors[0], "The user name ANN is taken.");
}

}  // namespace
}  // namespace hs::test
