#include "scenes/social_screens.hpp"

#include "platform/ui/animation_player.hpp"
#include "platform/ui/picture.hpp"
#include "scenes/screen_files.hpp"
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
// The bar's lower edge below the screen's top edge: just above the screen while hidden.
constexpr float kBarHidden = 0, kBarShown = -120;

// The bar slides down from above the screen and back up, switched off while out of view.
void barClips(AnimationPlayer& player, Widget& bar) {
    auto slide = [&bar](float from, float to) {
        return [&bar, from, to](float t) {
            const float y = from + (to - from) * t;
            const float height = bar.offsetMax.y - bar.offsetMin.y;
            bar.offsetMin.y = y;
            bar.offsetMax.y = y + height;
            bar.gameObject().setActive(y < kBarHidden);
        };
    };
    player.addClip({"NotificationForward", 0.35f, false, true, slide(kBarHidden, kBarShown)});
    player.addClip({"NotificationReverse", 0.35f, false, true, slide(kBarShown, kBarHidden)});
}

}  // namespace

FirebaseHandler& cloudHandler(Scene& scene) {
    const auto layout = screenLayout("social.json");
    const ScreenLayout::Built built = layout->build(scene, {});
    auto& handler = built.behaviour<FirebaseHandler>("FirebaseHandler");
    handler.databaseUrl = socialSettings().databaseUrl;
    handler.graphEndpoint = socialSettings().graphEndpoint;
    // The player stays on the root: the bar is switched off while out of view.
    GameObject& bar = built.at("FirebaseHandler/NotificationBar");
    auto& player = built.at("FirebaseHandler").addComponent<AnimationPlayer>();
    barClips(player, *bar.getComponent<Picture>());
    handler.notificationBarAnimation = &player;
    layout->logMiswired(built);
    return handler;
}

void configureSocialControls(FacebookScript& script, Leaderboards& leaderboard) {
    script.leaderboardScript = &leaderboard;
    script.appRequest_Title = "Hide & Seek";
    script.appRequest_Message = "Come and play Hide & Seek with me!";
    script.gridChildPrefab = "FriendRow";
}

void registerSocialTemplates(Engine& engine) {
    engine.addTemplate("FriendRow", [](GameObject& root) {
        screenLayout("social.json")->buildTemplate("FriendRow", root);
        auto* row = root.getComponent<GUI_FriendDetails>();
        row->colors = {kOnline, kOffline, kBusy};
        row->challengeColors = {kChallenge, kChallengeDisabled};
    });
}

}  // namespace hs
