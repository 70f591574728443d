#include "frontend/edge_hint.hpp"
#include "frontend/gui_character_selection.hpp"
#include "frontend/gui_mode_selection.hpp"
#include "frontend/gui_replays.hpp"
#include "frontend/gui_settings.hpp"
#include "frontend/gui_share.hpp"
#include "frontend/gui_stats.hpp"
#include "frontend/gui_store.hpp"
#include "frontend/hiding_spot_marker.hpp"
#include "frontend/main_menu_gui.hpp"
#include "frontend/panel_drag_behavior.hpp"
#include "frontend/replay_bar.hpp"
#include "frontend/scene_loader.hpp"
#include "frontend/tutorial.hpp"
#include "frontend/tween_filler.hpp"
#include "match/catch_burst.hpp"
#include "match/character_highlight.hpp"
#include "match/end_summary.hpp"
#include "match/game_manager.hpp"
#include "match/hidden_mark.hpp"
#include "match/role_banner.hpp"
#include "match/seeker_cue.hpp"
#include "platform/services/local_ad_service.hpp"
#include "platform/services/toast.hpp"
#include "platform/services/widget_social_dialogs.hpp"
#include "scenes/screen_layout.hpp"
#include "social/facebook_script.hpp"
#include "social/firebase_handler.hpp"
#include "social/gui_friend_details.hpp"
#include "web/check_for_update.hpp"
#include "web/gui_leaderboard.hpp"
#include "web/leaderboards.hpp"

namespace hs {

namespace {
// A class made before the screen; the file binds its fields.
template <class T>
std::pair<const std::string, ScreenClass> given() {
    return {T().className(), {&T::screenFields(), nullptr, [] {
                                  return std::unique_ptr<Behaviour>(std::make_unique<T>());
                              }}};
}
// A class the file places on a widget.
template <class T>
std::pair<const std::string, ScreenClass> placed(const ScreenFields* fields = nullptr) {
    return {T().className(),
            {fields, [](GameObject& o) -> Behaviour& { return o.addComponent<T>(); },
             [] { return std::unique_ptr<Behaviour>(std::make_unique<T>()); }}};
}
}  // namespace

// Every behaviour class a layout file may name.
const std::map<std::string, ScreenClass, std::less<>>& screenClasses() {
    static const std::map<std::string, ScreenClass, std::less<>> classes = {
        given<GameManager>(),
        given<MainMenuGUI>(),
        given<GUI_CharacterSelection>(),
        given<GUI_ModeSelection>(),
        given<GUI_Leaderboard>(),
        given<Leaderboards>(),
        given<CheckForUpdate>(),
        placed<CatchBurst>(&CatchBurst::screenFields()),
        placed<CharacterHighlight>(),
        placed<HiddenMark>(&HiddenMark::screenFields()),
        placed<EndSummary>(&EndSummary::screenFields()),
        placed<EdgeHint>(&EdgeHint::screenFields()),
        placed<SeekerCue>(),
        placed<RoleBanner>(&RoleBanner::screenFields()),
        placed<GUI_Store>(&GUI_Store::screenFields()),
        placed<GUI_Stats>(&GUI_Stats::screenFields()),
        placed<ReplayBar>(&ReplayBar::screenFields()),
        placed<GUI_Replays>(&GUI_Replays::screenFields()),
        placed<GUI_Settings>(&GUI_Settings::screenFields()),
        placed<GUI_Share>(),
        placed<FacebookScript>(&FacebookScript::screenFields()),
        placed<PanelDragBehavior>(),
        placed<TweenFiller>(),
        placed<Tutorial>(&Tutorial::screenFields()),
        placed<HidingSpotMarker>(),
        placed<SceneLoader>(&SceneLoader::screenFields()),
        placed<FirebaseHandler>(&FirebaseHandler::screenFields()),
        placed<GUI_FriendDetails>(&GUI_FriendDetails::screenFields()),
        // The engine's overlays (overlays.json).
        placed<SignInDialogView>(&SignInDialogView::screenFields()),
        placed<FriendPickerView>(&FriendPickerView::screenFields()),
        placed<FriendPickerRow>(&FriendPickerRow::screenFields()),
        placed<AdOverlay>(&AdOverlay::screenFields()),
        placed<Toast>(&Toast::screenFields()),
    };
    return classes;
}

}  // namespace hs
