// The menu's social controls and the friends grid's rows, built as the menu builds them.
#include <thread>

#include "frontend/main_menu_gui.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "scenes/menu_scene.hpp"
#include "scenes/social_screens.hpp"
#include "social/gui_friend_details.hpp"
#include "social_fixture.hpp"
#include "web/leaderboards.hpp"

namespace hs {
namespace {

using Strings = std::vector<std::string>;

class MenuSocial : public test::SocialFixture {
protected:
    FacebookScript* script = nullptr;
    FadePanel* firstTime = nullptr;
    Leaderboards* leaderboard = nullptr;

    MenuSocial() { registerSocialTemplates(engine); }

    // The menu as the game builds it, beside the fixture's cloud handler (the menu's own
    // copy removes itself).
    void openMenu() {
        MainMenuGUI::FirstStart = true;  // started before: no start-up cover over the menu
        open([this](Scene& scene) {
            MenuScene().build(scene);
            leaderboard = findObjectOfType<Leaderboards>();
            leaderboard->serverAddress = "http://127.0.0.1:9";  // nobody listens there
            script = findObjectOfType<FacebookScript>();
            for (auto& o : scene.objects())
                if (o->name == "EnterNamePanel") firstTime = o->getComponent<FadePanel>();
        });
    }
    // Real time passes for downloads that really go out (to a closed loopback port).
    void framesUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    GUI_FriendDetails* row(int index) {
        for (auto* r : findObjectsOfType<GUI_FriendDetails>())
            if (r->friendIndex == index) return r;
        return nullptr;
    }
};

TEST_F(MenuSocial, ASignInSwapsTheButtonsSavesTheNameAndANewPlayerIdEachVisit) {
    openMenu();
    social.autoLogin = SocialAccessToken{"t", "100"};
    auth.autoUser = AuthUser{"u100", "Ann", "http://127.0.0.1:9/100/picture"};
    seconds(0.2);
    EXPECT_TRUE(pressHandler("LoginFacebook").pressed);
    frames(3);
    ASSERT_TRUE(FacebookScript::FB_LoggedIn);
    EXPECT_FALSE(script->loginButton->activeSelf());
    EXPECT_TRUE(script->logoutButton->activeSelf());
    EXPECT_EQ(saved->getInt("LoginFB"), 1);
    EXPECT_EQ(saved->getString("PlayerName"), "Ann");
    const std::string id = saved->getString("PlayerID");
    ASSERT_GT(id.size(), 3u);
    EXPECT_EQ(id.substr(0, 3), "Ann");
    int number = std::stoi(id.substr(3));
    EXPECT_GE(number, 1000);
    EXPECT_LT(number, 999999);
    EXPECT_EQ(leaderboard->playerName->text, id) << "the leaderboard posts under the new id";
    seconds(0.5);
    EXPECT_EQ(firstTime->opacity(), 0) << "the first-time panel fades out";

    // Logging out signs out everywhere: "Offline", no challenges, no friends, and no login
    // by itself at the next start.
    handler->friends = {UserData("200", "", "Bo", "http://127.0.0.1:9/200", "Online")};
    EXPECT_TRUE(pressHandler("ChallengeFriendsButton").pressed);
    ASSERT_EQ(findObjectsOfType<GUI_FriendDetails>().size(), 1u);
    std::size_t before = db.requests().size();
    EXPECT_TRUE(pressHandler("FacebookLogout").pressed);
    frames(1);
    EXPECT_TRUE(script->loginButton->activeSelf());
    EXPECT_FALSE(FacebookScript::FB_LoggedIn);
    EXPECT_FALSE(handler->signedIn());
    EXPECT_FALSE(auth.currentUser());
    EXPECT_EQ(social.logouts(), 1);
    EXPECT_EQ(saved->getInt("FacebookLogin"), 0);
    EXPECT_TRUE(handler->friends.empty());
    EXPECT_TRUE(findObjectsOfType<GUI_FriendDetails>().empty());
    EXPECT_EQ(requestsSince(before), Strings{"set users/100/OnlineStatus \"Offline\""});
    db.setValue("users/100/ChallengeData/ChallengeStatus", "NewChallenge");
    db.setValue("users/100/ChallengeData/SenderID", "200");
    frames(2);
    EXPECT_TRUE(clips.empty()) << "no challenge reaches a logged-out player";
}

TEST_F(MenuSocial, RowsShowEachFriendsLiveStatusAndOnlyAnOnlineFriendCanBeChallenged) {
    openMenu();
    signIn();
    handler->friends = {UserData("200", "", "Bo", "http://127.0.0.1:9/200", "Online"),
                        UserData("300", "", "Cy", "http://127.0.0.1:9/300", "Playing"),
                        UserData("400", "", "Di", "http://127.0.0.1:9/400", ""),
                        UserData("500", "", "Ed", "http://127.0.0.1:9/500", "")};
    // The status sweep reads them live; Ed has no record (he never played).
    for (auto [id, status] : {std::pair{"200", "Online"}, {"300", "Playing"}, {"400", ""}})
        db.setValue(std::string("users/") + id + "/OnlineStatus", status);
    EXPECT_TRUE(pressHandler("ChallengeFriendsButton").pressed);
    EXPECT_TRUE(pressHandler("ChallengeFriendsButton").pressed);  // built once per visit
    ASSERT_EQ(findObjectsOfType<GUI_FriendDetails>().size(), 4u);
    framesUntil([&] {
        return row(3) && row(3)->playerOnlineStatusLabel->text == "Offline" &&
               row(0)->playerNameLabel->text == "Bo" && row(0)->buttonCollider->interactable;
    });
    struct Case {
        int index;
        std::string status;
        bool tappable;
        float opacity;
        std::size_t colour;
    } cases[] = {{0, "Online", true, 1, 0},
                 {1, "Playing", false, 0.75f, 2},
                 {2, "", false, 0.75f, 2},
                 {3, "Offline", false, 0.75f, 1}};
    for (const Case& c : cases) {
        GUI_FriendDetails* r = row(c.index);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->playerOnlineStatusLabel->text, c.status) << c.index;
        EXPECT_EQ(r->buttonCollider->interactable, c.tappable) << c.index;
        EXPECT_FLOAT_EQ(r->challengeButton->color.a, c.opacity) << c.index;
        // A button that cannot be tapped looks it: grey, not the challenge colour.
        EXPECT_EQ(r->challengeButton->color.r, r->challengeColors[c.tappable ? 0 : 1].r) << c.index;
        EXPECT_EQ(r->playerStatusSprite->color, r->colors[c.colour]) << c.index;
    }
    db.setValue("users/200/OnlineStatus", "Offline");
    framesUntil([&] { return row(0)->playerOnlineStatusLabel->text == "Offline"; });
    EXPECT_FALSE(row(0)->buttonCollider->interactable);
    EXPECT_EQ(row(0)->playerStatusSprite->color, row(0)->colors[1]);
    db.setValue("users/200/OnlineStatus", "Online");
    framesUntil([&] { return row(0)->buttonCollider->interactable; });
    EXPECT_TRUE(pressHandler("ChallengeButtonClick").pressed);
    EXPECT_EQ(handler->serverConfig, "100200");
}

// Friends opened before logging in: the friends the sign-in brings still fill the grid.
TEST_F(MenuSocial, FriendsOpenedBeforeTheLoginFillOnceTheLoginBringsThem) {
    openMenu();
    seconds(0.2);
    EXPECT_TRUE(pressHandler("ChallengeFriendsButton").pressed);
    EXPECT_TRUE(findObjectsOfType<GUI_FriendDetails>().empty());
    social.graphReplies["/me/friends"] = {
        "", false, R"({"data": [{"name": "Bo", "id": "200"}, {"name": "Cy", "id": "300"}]})"};
    signIn();
    frames(2);
    ASSERT_EQ(findObjectsOfType<GUI_FriendDetails>().size(), 2u);
    EXPECT_TRUE(row(0) && row(1));
}

// A session that ends by itself (its renewal refused, or a long outage): the menu offers Log
// in, not Log out over a dead session, and the kept login signs the player in again.
TEST_F(MenuSocial, ASessionThatEndsShowsLogInAndSignsInAgainFromTheKeptLogin) {
    openMenu();
    signIn();
    frames(2);
    ASSERT_TRUE(script->logoutButton->activeSelf());
    const int logins = social.logins();
    auth.autoUser.reset();  // the server does not answer sign-ins for now
    auth.endSession();
    frames(2);
    EXPECT_FALSE(handler->signedIn());
    EXPECT_TRUE(script->loginButton->activeSelf());
    EXPECT_FALSE(script->logoutButton->activeSelf());
    EXPECT_EQ(saved->getInt("FacebookLogin"), 1) << "the kept login stays";
    EXPECT_GT(social.logins(), logins) << "it tries again at once";
    seconds(5.5);
    EXPECT_GT(auth.waitingSignIns(), 1) << "and again every few seconds";
    auth.answerSignIn({AuthSignInResult::Status::Succeeded, "", {"u100", "Ann", ""}});
    frames(2);
    EXPECT_TRUE(handler->signedIn()) << "signed in again";
    frames(2);
    EXPECT_TRUE(script->logoutButton->activeSelf());
}

// Twelve friends do not fit the panel: the grid shows eight at a time, page by page.
TEST_F(MenuSocial, TheGridShowsManyFriendsPageByPage) {
    openMenu();
    signIn();
    for (int i = 0; i < 12; ++i)
        handler->friends.push_back(UserData(std::to_string(200 + i), "", "F" + std::to_string(i),
                                            "http://127.0.0.1:9/x", "Offline"));
    EXPECT_TRUE(pressHandler("ChallengeFriendsButton").pressed);
    auto shown = [&] {
        std::vector<int> out;
        for (auto* r : findObjectsOfType<GUI_FriendDetails>())
            if (r->gameObject().activeSelf()) out.push_back(r->friendIndex);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    script->FriendsNextPage();
    EXPECT_EQ(shown(), (std::vector<int>{8, 9, 10, 11}));
    script->FriendsNextPage();  // no third page
    EXPECT_EQ(shown().size(), 4u);
    script->FriendsPreviousPage();
    EXPECT_EQ(shown().front(), 0);
}

TEST_F(MenuSocial, InviteResultsAreToastsOrTheSentPanel) {
    openMenu();
    seconds(0.2);
    EXPECT_TRUE(pressHandler("FacebookGameRequest").pressed);
    EXPECT_EQ(device.toasts, Strings{"User not logged into facebook."});
    signIn();
    struct Case {
        SocialResult result;
        std::string toast;
        bool panel;
    } cases[] = {{{"Too many invites", false, ""}, "Too many invites", false},
                 {{"", true, ""}, "Request Cancelled", false},
                 {{"", false, ""}, "", false},
                 {{"", false, R"({"request": "9"})"}, "", true}};
    for (const Case& c : cases) {
        device.toasts.clear();
        EXPECT_TRUE(pressHandler("FacebookGameRequest").pressed);
        ASSERT_FALSE(social.appRequests().empty());
        EXPECT_EQ(social.appRequests().back().message, script->appRequest_Message);
        EXPECT_TRUE(social.appRequests().back().to.empty());
        social.answerAppRequest(c.result);
        seconds(0.5);
        EXPECT_EQ(device.toasts, c.toast.empty() ? Strings{} : Strings{c.toast});
        EXPECT_EQ(script->AppRequestSentPanel->opacity() == 1, c.panel);
    }
    EXPECT_TRUE(pressHandler("FacebookScript.ContinueButton").pressed);
    seconds(0.5);
    EXPECT_EQ(script->AppRequestSentPanel->opacity(), 0);
}

}  // namespace
}  // namespace hs
