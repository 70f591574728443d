#include "social/facebook_script.hpp"

#include "match/saved_keys.hpp"
#include "platform/engine.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/services.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/picture.hpp"
#include "social/firebase_handler.hpp"
#include "social/gui_friend_details.hpp"
#include "web/leaderboards.hpp"

namespace hs {

namespace {
// A friend's picture is small; anything far larger is refused rather than decoded.
constexpr std::size_t kMaxPictureBytes = 2 * 1024 * 1024;
}  // namespace

const ScreenFields& FacebookScript::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("loginButton", &FacebookScript::loginButton);
        f("logoutButton", &FacebookScript::logoutButton);
        f("firstTimePanel", &FacebookScript::firstTimePanel);
        f("AppRequestSentPanel", &FacebookScript::AppRequestSentPanel);
        f("menu_picture", &FacebookScript::menu_picture);
        f("stats_picture", &FacebookScript::stats_picture);
        f("challengeFriendsPanel", &FacebookScript::challengeFriendsPanel);
        f("gui_grid", &FacebookScript::gui_grid);
    });
    return fields;
}

FacebookScript::FacebookScript() {
    handler("LoginFacebook", &FacebookScript::LoginFacebook);
    handler("FacebookLogout", &FacebookScript::FacebookLogout);
    handler("FacebookGameRequest", &FacebookScript::FacebookGameRequest);
    handler("ContinueButton", &FacebookScript::ContinueButton);
    handler("ChallengeFriendsButton", &FacebookScript::ChallengeFriendsButton);
    handler("ChallengeHidePanel", &FacebookScript::ChallengeHidePanel);
    handler("FriendsPreviousPage", &FacebookScript::FriendsPreviousPage);
    handler("FriendsNextPage", &FacebookScript::FriendsNextPage);
}

void FacebookScript::start() {
    // The flag is static and outlives this object, so it is cleared here to let a newly started
    // menu fill its own grid.
    FriendsOnce = false;
}

void FacebookScript::update() {
    if (FB_LoggedIn && !once) {
        FacebookLoggedIn();
        once = true;
    }
    // Signed out without the button (the session ended): the menu says so.
    if (!FB_LoggedIn && once) showLoggedOut();
    if (gridOpened_) fillGrid();
}

void FacebookScript::LoginFacebook() {
    if (FirebaseHandler::Instance) FirebaseHandler::Instance->SignInFacebook();
}

void FacebookScript::FacebookLogout() {
    if (FirebaseHandler::Instance) FirebaseHandler::Instance->FacebookLogout();
    showLoggedOut();
}

void FacebookScript::showLoggedOut() {
    once = false;
    FB_LoggedIn = false;
    if (logoutButton) logoutButton->setActive(false);
    if (loginButton) loginButton->setActive(true);
    if (menu_picture) menu_picture->gameObject().setActive(false);
    clearGrid();
}

void FacebookScript::FacebookLoggedIn() {
    if (loginButton) loginButton->setActive(false);
    if (logoutButton) logoutButton->setActive(true);
    keys::LoginFB.set(1);
    if (firstTimePanel) firstTimePanel->playReverse();
    const UserData& me =
        FirebaseHandler::Instance ? FirebaseHandler::Instance->thisUser : UserData();
    Leaderboards::SaveIdentity(me.name, me.facebookID);
    if (leaderboardScript) leaderboardScript->GetSetScores();
    startSequence(LoadPicture(me.photoUrl));
}

// Strings are taken by value because the sequence goes on after its first wait, when a caller's
// originals may be gone. `sprite` must stay valid until the end, so callers pass a member or a
// local of the sequence that awaits this one. It is written only on success.
Sequence FacebookScript::DownloadPicture(std::string url, std::string key, std::string* sprite) {
    HttpOptions options;
    options.decodeImage = true;
    options.maxBodyBytes = kMaxPictureBytes;
    auto request = Services::http().get(url, {}, options);
    co_await request;
    const HttpResponse& response = request->response();
    if (!response.image) co_return;  // what a failed download shows is the old picture
    std::string name = "social/" + key;
    RuntimeSprites::put(name, response.image);
    *sprite = name;
}

Sequence FacebookScript::LoadPicture(std::string url) {
    co_await DownloadPicture(url, "me", &picture);
    // This tests the stored name, not the latest download, so after a failed repeat the earlier
    // picture is still applied.
    if (!picture.empty()) {
        if (FirebaseHandler::Instance) FirebaseHandler::Instance->thisUser.profilePicture = picture;
        if (menu_picture) {
            menu_picture->gameObject().setActive(true);
            menu_picture->sprite = picture;
        }
        if (stats_picture) stats_picture->sprite = picture;
    }
    for (std::size_t i = 0;
         FirebaseHandler::Instance && i < FirebaseHandler::Instance->friends.size(); ++i) {
        const UserData& f = FirebaseHandler::Instance->friends[i];
        std::string sprite;
        co_await DownloadPicture(f.photoUrl, "friend/" + f.facebookID, &sprite);
        // The list may have changed during the wait, so handler and index are tested again and the
        // friend is looked up afresh; `f` could dangle if the vector had grown.
        if (FirebaseHandler::Instance && i < FirebaseHandler::Instance->friends.size() &&
            !sprite.empty())
            FirebaseHandler::Instance->friends[i].profilePicture = sprite;
    }
}

void FacebookScript::FacebookGameRequest() {
    SocialNetworkClient& social = Services::social();
    if (!social.isLoggedIn()) {
        Services::device().toast("User not logged into facebook.");
        return;
    }
    AppRequest request;
    request.message = appRequest_Message;
    request.title = appRequest_Title;
    // The invite leads to a room of this player's, entered once the invite went out.
    const std::string room =
        FirebaseHandler::Instance ? FirebaseHandler::Instance->NewInviteRoom() : "";
    if (!room.empty()) request.data = "room:" + room;
    Ref<FacebookScript> self(this);
    social.appRequest(request, [self, room](const SocialResult& result) {
        if (!self) return;
        self->Result(result);
        if (result.error.empty() && !result.cancelled && !result.rawResult.empty() &&
            FirebaseHandler::Instance)
            FirebaseHandler::Instance->WaitForInvitedFriends(room);
    });
}

void FacebookScript::Result(const SocialResult& result) {
    if (!result.error.empty()) {
        Services::device().toast(result.error);
    } else if (result.cancelled) {
        Services::device().toast("Request Cancelled");
    } else if (!result.rawResult.empty()) {
        if (AppRequestSentPanel) AppRequestSentPanel->playForward();
    }
}

void FacebookScript::ContinueButton() {
    if (AppRequestSentPanel) AppRequestSentPanel->playReverse();
}

void FacebookScript::ChallengeFriendsButton() {
    if (challengeFriendsPanel) challengeFriendsPanel->playForward();
    gridOpened_ = true;
    fillGrid();
    FriendsOnce = true;
}

// Rows are only ever added while the menu lives (the friends list only grows) until a logout
// clears them; a row per friend, in the list's order.
void FacebookScript::fillGrid() {
    if (!FirebaseHandler::Instance || !gui_grid) return;
    const std::size_t count = FirebaseHandler::Instance->friends.size();
    while (rows_.size() < count) {
        GameObject* row = Engine::current().instantiate(gridChildPrefab, {}, {}, gui_grid);
        if (!row) return;
        if (auto* details = row->getComponent<GUI_FriendDetails>())
            details->friendIndex = static_cast<int>(rows_.size());
        row->setActive(rows_.size() / kRowsPerPage == page_);
        rows_.emplace_back(row);
    }
}

void FacebookScript::FriendsPreviousPage() {
    if (page_ > 0) showPage(page_ - 1);
}

void FacebookScript::FriendsNextPage() {
    if ((page_ + 1) * kRowsPerPage < rows_.size()) showPage(page_ + 1);
}

// Only the page's rows are switched on, so the grid lays out just those.
void FacebookScript::showPage(std::size_t page) {
    page_ = page;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]) rows_[i]->setActive(i / kRowsPerPage == page_);
}

void FacebookScript::clearGrid() {
    for (Ref<GameObject>& row : rows_)
        if (row) hs::destroy(*row);
    rows_.clear();
    page_ = 0;
}

void FacebookScript::ChallengeHidePanel() {
    if (challengeFriendsPanel) challengeFriendsPanel->playReverse();
}

}  // namespace hs
