#include "scenes/social_screens.hpp"

#include "platform/ui/animation_player.hpp"
#include "platform/ui/grid.hpp"
#include "platform/ui/ui_root.hpp"
#include "social/facebook_script.hpp"
#include "social/firebase_handler.hpp"
#include "social/gui_friend_details.hpp"
#include "social/social_settings.hpp"

namespace hs {

namespace {

constexpr Color kOnline{0.2f, 0.8f, 0.3f, 1};
constexpr Color kOffline{0.55f, 0.55f, 0.6f, 1};
constexpr Color kBusy{0.95f, 0.6f, 0.15f, 1};
// The challenge button: orange while the friend can be challenged, grey while not.
constexpr Color kChallenge{0.95f, 0.55f, 0.15f, 1};
constexpr Color kChallengeDisabled{0.45f, 0.45f, 0.5f, 0.75f};
constexpr float kBarHidden = 720, kBarShown = 600;  // the bar's lower edge

// The bar slides down from above the screen and back up.
void barClips(AnimationPlayer& player, Widget& bar) {
    auto slide = [&bar](float from, float to) {
        return [&bar, from, to](float t) {
            float y = from + (to - from) * t;
            bar.offsetMin.y = y;
            bar.offsetMax.y = y + 110;
        };
    };
    player.addClip({"NotificationForward", 0.35f, false, true, slide(kBarHidden, kBarShown)});
    player.addClip({"NotificationReverse", 0.35f, false, true, slide(kBarShown, kBarHidden)});
}

}  // namespace

FirebaseHandler& cloudHandler(Scene& scene) {
    UiBuilder ui(scene);
    GameObject& root = scene.create("FirebaseHandler");
    root.addComponent<UIRoot>().depth = 800;  // over every scene's own interface
    auto& handler = root.addComponent<FirebaseHandler>();
    handler.databaseUrl = socialSettings().databaseUrl;
    handler.graphEndpoint = socialSettings().graphEndpoint;

    Picture& bar = ui.picture("NotificationBar", &root, {340, kBarHidden, 600, 110},
                              {0.1f, 0.12f, 0.2f, 0.95f});
    GameObject& b = bar.gameObject();
    handler.playerProfileImage =
        &ui.picture("ChallengerPicture", &b, {10, 10, 90, 90}, {1, 1, 1, 1});
    handler.infoText = &ui.label("ChallengeInfoText", &b, {110, 55, 480, 50}, "", 26);
    ui.button("AcceptChallengeButton", &b, {160, 8, 180, 44}, "Accept", handler, "AcceptChallenge");
    ui.button("DeclineChallengeButton", &b, {360, 8, 180, 44}, "Decline", handler,
              "DeclineChallenge");
    auto& player = b.addComponent<AnimationPlayer>();
    barClips(player, bar);
    handler.notificationBarAnimation = &player;

    Picture& overlay = ui.picture("ConnectionPanel", &root, {0, 0, 1280, 720}, {0, 0, 0, 0.7f});
    handler.connectionPanel = &overlay;
    handler.connectionInfoText =
        &ui.label("ConnectionInfoText", &overlay.gameObject(), {140, 320, 1000, 80}, "", 30);
    handler.cancelButton = &ui.button("CancelChallengeButton", &overlay.gameObject(),
                                      {540, 200, 200, 64}, "Cancel", handler, "CancelChallenge")
                                .gameObject();
    handler.cancelButton->setActive(false);
    overlay.gameObject().setActive(false);
    return handler;
}

void socialControls(UiBuilder& ui, const SocialControlsPlaces& places) {
    GameObject& mp = places.mainPanel;
    auto& script = mp.addComponent<FacebookScript>();
    script.loginButton =
        &ui.button("LoginButton", &mp, {40, 636, 200, 64}, "Log in", script, "LoginFacebook")
             .gameObject();
    script.logoutButton =
        &ui.button("LogoutButton", &mp, {40, 636, 200, 64}, "Log out", script, "FacebookLogout")
             .gameObject();
    script.logoutButton->setActive(false);
    script.menu_picture = &ui.picture("MenuPicture", &mp, {254, 626, 84, 84}, {1, 1, 1, 1});
    script.menu_picture->gameObject().setActive(false);
    script.stats_picture = places.statsPicture;
    script.leaderboardScript = places.leaderboard;
    script.firstTimePanel = &places.firstTimePanel;
    ui.button("FriendsButton", &mp, {40, 140, 200, 64}, "Friends", script,
              "ChallengeFriendsButton");
    ui.button("InviteButton", &mp, {40, 220, 200, 64}, "Invite", script, "FacebookGameRequest");
    script.appRequest_Title = "Hide & Seek";
    script.appRequest_Message = "Come and play Hide & Seek with me!";

    FadePanel& friendsPanel =
        ui.fadePanel("ChallengeFriendsPanel", &places.canvas, 0, {0.08f, 0.1f, 0.16f, 0.96f});
    GameObject& fp = friendsPanel.gameObject();
    ui.label("ChallengeFriendsTitle", &fp, {340, 620, 600, 70}, "Challenge a friend", 44);
    Widget& gridArea = ui.area("FriendsGrid", &fp, {90, 130, 1100, 470});
    auto& grid = gridArea.gameObject().addComponent<Grid>();
    grid.cellWidth = 540;
    grid.cellHeight = 100;
    grid.columns = 2;
    grid.spacing = {20, 14};
    ui.button("ChallengeFriendsClose", &fp, {540, 40, 200, 70}, "Back", script,
              "ChallengeHidePanel");
    script.challengeFriendsPanel = &friendsPanel;
    script.gui_grid = &gridArea.gameObject();
    script.gridChildPrefab = "FriendRow";

    FadePanel& sent =
        ui.fadePanel("AppRequestSentPanel", &places.canvas, 0, {0.08f, 0.1f, 0.16f, 0.96f});
    ui.label("AppRequestSentText", &sent.gameObject(), {240, 380, 800, 80}, "Invite sent!", 44);
    ui.button("AppRequestContinue", &sent.gameObject(), {540, 240, 200, 70}, "Continue", script,
              "ContinueButton");
    script.AppRequestSentPanel = &sent;
}

void registerSocialTemplates(Engine& engine) {
    engine.addTemplate("FriendRow", [](GameObject& root) {
        UiBuilder ui(root.scene());
        auto& back = root.addComponent<Picture>();
        back.color = {0.16f, 0.19f, 0.27f, 1};
        auto& row = root.addComponent<GUI_FriendDetails>();
        row.colors = {kOnline, kOffline, kBusy};
        row.challengeColors = {kChallenge, kChallengeDisabled};
        row.playerProfileImage =
            &ui.picture("FriendPicture", &root, {10, 10, 80, 80}, {1, 1, 1, 1});
        row.playerNameLabel = &ui.label("FriendName", &root, {100, 50, 260, 40}, "", 26);
        row.playerOnlineStatusLabel = &ui.label("FriendStatus", &root, {130, 10, 230, 36}, "", 22);
        row.playerStatusSprite = &ui.picture("FriendStatusDot", &root, {102, 18, 20, 20}, kOffline);
        Picture& face =
            ui.picture("ChallengeButton", &root, {380, 20, 150, 60}, kChallengeDisabled);
        ui.label("ChallengeCaption", &face.gameObject(), {0, 0, 150, 60}, "Challenge", 24);
        auto& tap = root.scene().create("ChallengeTap", &face.gameObject()).addComponent<TapArea>();
        tap.bind(row, "ChallengeButtonClick");
        tap.interactable = false;  // until the first status refresh says "Online"
        tap.depth = face.depth + 2;
        row.challengeButton = &face;
        row.buttonCollider = &tap;
    });
}

}  // namespace hs
