#include "scenes/match_hud.hpp"

#include "frontend/beacon.hpp"
#include "frontend/edge_hint.hpp"
#include "match/catch_burst.hpp"
#include "match/character_highlight.hpp"
#include "match/end_summary.hpp"
#include "match/game_manager.hpp"
#include "match/hidden_mark.hpp"
#include "match/seeker_cue.hpp"
#include "platform/ui/caption.hpp"
#include "scenes/ui_builder.hpp"

namespace hs {

namespace {

constexpr Color kShade{0, 0, 0, 0.55f}, kDark{0.05f, 0.08f, 0.12f, 0.85f};
constexpr Color kGreen{0.2f, 0.7f, 0.3f, 1}, kRed{0.85f, 0.25f, 0.2f, 1};
constexpr Color kGold{0.95f, 0.75f, 0.15f, 1}, kGrey{0.4f, 0.42f, 0.45f, 1};

UiVec2 top(float x) {
    return {x, 1};
}

// The restart and menu buttons every end panel and the pause panel carry.
// The screen is laid out in bands so that nothing shown at the same time overlaps (canvas
// units, y up): clocks, meters and corner buttons along the top (above 520); the hiding and
// caught banners below them (430 to 580); the boo meter on the right, clear of the player's
// character in the middle; panels that stop the match in the middle and lower part.
void endButtons(UiBuilder& ui, GameObject& panel, GameManager& m, float y) {
    m.restartButtons.push_back(&ui.button("RestartButton", panel, {{0.5f, 0}, {220, 64}, {-125, y}},
                                          "Restart", m, "OnLevelRestart", kGreen)
                                    .gameObject());
    ui.button("MenuButton", panel, {{0.5f, 0}, {220, 64}, {125, y}}, "Menu", m, "GoToMainMenu",
              kGrey);
}

void hidingPanels(UiBuilder& ui, GameObject& hud, GameManager& m) {
    FadePanel& hider =
        ui.fadePanel("PlayerHidingPanel", hud, {top(0.5f), {520, 150}, {0, -215}}, kShade);
    ui.label("HideTitle", hider.gameObject(), {{0.5f, 1}, {500, 50}, {0, -35}},
             "Hide! The seeker is coming", 32);
    m.hideTimerLabel = &ui.label("HideTimer", hider.gameObject(), {{0.5f, 0}, {300, 80}, {0, 50}},
                                 "0:00", 64, kGold);
    m.player_hidingPanel = &hider;

    FadePanel& seeker =
        ui.fadePanel("NPCHidingPanel", hud, {top(0.5f), {560, 150}, {0, -215}}, kShade);
    ui.label("WaitTitle", seeker.gameObject(), {{0.5f, 1}, {540, 50}, {0, -35}},
             "The opponent is hiding...", 32);
    m.skipButton = &ui.button("SkipButton", seeker.gameObject(), {{0.5f, 0}, {200, 56}, {0, 45}},
                              "Skip", m, "SkipButton", kGold)
                        .gameObject();
    m.npc_hidingPanel = &seeker;
}

void meters(UiBuilder& ui, GameObject& hud, GameManager& m) {
    GameObject* holders[3];
    Label* labels[3];
    for (int i = 0; i < 3; ++i) {
        std::string n = i == 0 ? "" : "0" + std::to_string(i + 1);
        GameObject& box =
            ui.group("DistanceContainer" + n, hud, {{0, 1}, {250, 56}, {145, -45.0f - 66 * i}});
        ui.picture("DistanceBack", box, {{0.5f, 0.5f}, {250, 56}}, kDark);
        ui.label("DistanceTitle", box, {{0, 0.5f}, {70, 46}, {42, 0}}, "Far:", 24);
        labels[i] = &ui.label("DistanceLabel" + n, box, {{1, 0.5f}, {120, 46}, {-96, 0}}, "0.00",
                              30, kGold);
        labels[i]->alignment = TextAlignment::Right;
        // The unit beside the number, so the number keeps its own format.
        ui.label("DistanceUnit", box, {{1, 0.5f}, {30, 46}, {-20, 0}}, "m", 24);
        holders[i] = &box;
    }
    m.distanceContainer = holders[0];
    m.distanceContainer02 = holders[1];
    m.distanceContainer03 = holders[2];
    m.distanceLabel = labels[0];
    m.distanceLabel02 = labels[1];
    m.distanceLabel03 = labels[2];
    m.levelTimerLabel = &ui.label("LevelTimerLabel", hud, {top(0.5f), {180, 64}, {0, -40}}, "", 44);

    // Where the meter stands: inside 60 m, where the meter is hidden, the heartbeat shows.
    GameObject& warmth = ui.group("WarmthContainer", hud, {{0, 1}, {250, 56}, {145, -45}});
    ui.picture("WarmthBack", warmth, {{0.5f, 0.5f}, {250, 56}}, kDark);
    ui.icon("HeartbeatPulse", warmth, {{0, 0.5f}, {40, 40}, {34, 0}}, "icon_heart", kRed);
    ui.label("WarmthText", warmth, {{0, 0.5f}, {180, 46}, {150, 0}}, "", 26);
    warmth.setActive(false);
}

void booPanels(UiBuilder& ui, GameObject& hud, GameManager& m) {
    FadePanel& boo =
        ui.fadePanel("BooPanel", hud, {{1, 0.5f}, {340, 170}, {-200, 20}}, Color::clear());
    ui.picture("BooFillerBack", boo.gameObject(), {{0.5f, 1}, {320, 36}, {0, -25}}, kDark);
    m.booFiller =
        &ui.picture("BooFiller", boo.gameObject(), {{0.5f, 1}, {316, 30}, {0, -25}}, kGold);
    m.booFiller->setFillAmount(0);
    Button& button = ui.button("BooButton", boo.gameObject(), {{0.5f, 0}, {240, 90}, {0, 55}},
                               "BOO!", m, "BooButton", kRed);
    m.booButton = button.gameObject().getComponent<Picture>();
    m.booButton->color.a = GameManager::kBooButtonDimmed;
    button.sound = "boo";
    button.setEnabled(false);  // switched on once the meter is full
    m.booPanel = &boo;

    FadePanel& caught =
        ui.fadePanel("EnemyBooPanel", hud, {top(0.5f), {560, 150}, {0, -215}}, kShade);
    ui.icon("CaughtIcon", caught.gameObject(), {{0, 0.5f}, {70, 70}, {60, 0}}, "icon_caught", kRed);
    ui.label("CaughtText", caught.gameObject(), {{0.5f, 0.5f}, {420, 60}, {40, 22}},
             "BOO! You have been found", 30, kRed);
    // Who found the hider, written at the catch.
    Label& foundBy = ui.label("CaughtByText", caught.gameObject(),
                              {{0.5f, 0.5f}, {450, 44}, {45, -34}}, "", 24, kGold);
    m.enemyBooPanel = &caught;

    // The seeker's catch, named before the win panel comes.
    FadePanel& found = ui.fadePanel("FoundPanel", hud, {top(0.5f), {640, 110}, {0, -215}}, kShade);
    ui.icon("FoundIcon", found.gameObject(), {{0, 0.5f}, {64, 64}, {56, 0}}, "icon_trophy", kGold);
    Label& foundText = ui.label("FoundText", found.gameObject(), {{0.5f, 0.5f}, {520, 60}, {40, 0}},
                                "", 30, kGold);

    auto& highlight = hud.addComponent<CharacterHighlight>();
    auto& burst = hud.addComponent<CatchBurst>();
    burst.highlight = &highlight;
    burst.foundBy = &foundBy;
    burst.foundPanel = &found;
    burst.foundText = &foundText;
}

void cornerButtons(UiBuilder& ui, GameObject& hud, GameManager& m) {
    m.PauseButton = &ui.spriteButton("PauseButton", hud, {{1, 1}, {76, 76}, {-58, -52}},
                                     "button_pause", m, "OnGamePause")
                         .gameObject();
    m.SoundOffButton = &ui.spriteButton("SoundOffButton", hud, {{1, 1}, {76, 76}, {-144, -52}},
                                        "button_sound_on", m, "SoundOffFunc")
                            .gameObject();
    m.SoundOnButton = &ui.spriteButton("SoundOnButton", hud, {{1, 1}, {76, 76}, {-144, -52}},
                                       "button_sound_off", m, "SoundOnFunc")
                           .gameObject();
    Button& sit = ui.spriteButton("SitButton", hud, {{1, 0}, {120, 120}, {-330, 100}}, "sit", m,
                                  "SitStandButton");
    m.sitButton = sit.gameObject().getComponent<Picture>();
    m.sitSprite = "sit";
    m.standSprite = "stand";
    // The face shows the action it will perform, named under its icon.
    Label& text =
        ui.label("SitButtonCaption", sit.gameObject(), {{0.5f, 0}, {110, 34}, {0, 24}}, "Sit", 22);
    text.gameObject().addComponent<Caption>().textBySprite = {{m.sitSprite, "Sit"},
                                                              {m.standSprite, "Stand"}};

    // Shown while the hider stands inside a hiding spot.
    Picture& hidden = ui.picture("HiddenMark", hud, {{0, 0.5f}, {190, 56}, {125, 80}},
                                 {0.15f, 0.55f, 0.3f, 0.9f});
    ui.icon("HiddenMarkIcon", hidden.gameObject(), {{0, 0.5f}, {40, 40}, {30, 0}}, "icon_hidden");
    ui.label("HiddenMarkText", hidden.gameObject(), {{0, 0.5f}, {120, 46}, {115, 0}}, "Hidden", 26);
    hud.addComponent<HiddenMark>().mark = &hidden.gameObject();
    hidden.gameObject().setActive(false);

    GameObject& holder = ui.group("PlayersLeftHolder", hud, {top(0.5f), {300, 44}, {0, -105}});
    m.PlayerRemaining_text =
        &ui.label("PlayerRemainingText", holder, {{0.5f, 0.5f}, {300, 44}}, "", 28);
    m.playersLeft_Holder = &holder;
}

void freeCoins(UiBuilder& ui, GameObject& hud, GameManager& m) {
    // The countdown to the next free coins, named as such, or the button that collects them.
    m.collectCoinsBG = &ui.picture("CollectCoinsBG", hud, {{1, 1}, {220, 60}, {-130, -130}}, kDark);
    ui.icon("CollectCoinsIcon", m.collectCoinsBG->gameObject(), {{0, 0.5f}, {40, 40}, {28, 0}},
            "icon_timer", kGold)
        .gameObject()
        .addComponent<Caption>();
    ui.label("CollectCoinsTitle", m.collectCoinsBG->gameObject(), {{0, 0.5f}, {100, 44}, {100, 0}},
             "Free coins", 18)
        .gameObject()
        .addComponent<Caption>();
    m.collectTimerLabel =
        &ui.label("CollectTimerLabel", hud, {{1, 1}, {64, 44}, {-56, -130}}, "1:00", 24);
    Button& face = ui.spriteButton("CollectCoinsButton", hud, {{1, 1}, {76, 76}, {-144, -138}},
                                   "button_free_coins", m, "CollectCoinsButton");
    m.collectCoinsSprite = face.gameObject().getComponent<Picture>();
    m.collectCoinsSprite->setEnabled(false);

    FadePanel& offer =
        ui.fadePanel("CollectCoinsPanel", hud, {{0.5f, 0}, {560, 260}, {0, 240}}, kDark);
    ui.icon("CollectCoinsPanelCoin", offer.gameObject(), {{0.5f, 1}, {56, 56}, {0, -40}}, "coin");
    m.textDescriptionCollectCoinsPanel =
        &ui.label("TextDescriptionCollectCoinsPanel", offer.gameObject(),
                  {{0.5f, 1}, {520, 60}, {0, -105}}, "Watch AD to get 100 free coins", 28);
    m.watchAdButton =
        &ui.button("WatchAdButton", offer.gameObject(), {{0.5f, 0}, {220, 64}, {-125, 50}}, "Watch",
                   m, "WatchADButton", kGreen)
             .gameObject();
    m.watchAdButton->setActive(false);
    ui.button("CancelCollectButton", offer.gameObject(), {{0.5f, 0}, {220, 64}, {125, 50}},
              "Cancel", m, "CanecelCollectButton", kGrey);
    offer.modal = true;
    m.collectCoinsPanel = &offer;
}

// The maker's cross-promotion ad under an end or pause panel's buttons.
GameObject& nativeAdHolder(UiBuilder& ui, GameObject& panel, const std::string& name,
                           PlacementID placement, float y = 75, float height = 100) {
    GameObject& holder = ui.group("NativeAD" + name, panel, {{0.5f, 0}, {480, height}, {0, y}});
    ui.nativeAd(name + "NativeAd", holder, {0, 0, 480, height}, placement);
    holder.setActive(false);
    return holder;
}

// Why the match was decided and how long it took, under an end panel's title.
void summaryLines(UiBuilder& ui, GameObject& panel, const std::string& name, float y,
                  Label*& reason, Label*& time) {
    reason = &ui.label(name + "ReasonText", panel, {{0.5f, 0}, {760, 44}, {0, y}}, "", 32);
    time = &ui.label(name + "TimeText", panel, {{0.5f, 0}, {760, 36}, {0, y - 35}}, "", 26);
}

void endPanels(UiBuilder& ui, GameObject& hud, GameManager& m) {
    FadePanel& pause = ui.fadePanel("PausePanel", &hud, 0, kShade);
    ui.label("PauseTitle", pause.gameObject(), {{0.5f, 0}, {500, 80}, {0, 375}}, "Paused", 54);
    ui.button("ResumeButton", pause.gameObject(), {{0.5f, 0}, {470, 64}, {0, 295}}, "Resume", m,
              "OnGameResume", kGreen);
    endButtons(ui, pause.gameObject(), m, 215);
    m.nativeADPause = &nativeAdHolder(ui, pause.gameObject(), "Pause", PlacementID::Pause);
    pause.modal = true;
    m.pausePanel = &pause;

    auto& summary = hud.addComponent<EndSummary>();
    FadePanel& lost = ui.fadePanel("FailedPanel", &hud, 0, kShade);
    ui.icon("FailedIcon", lost.gameObject(), {{0.5f, 0}, {80, 80}, {-130, 365}}, "icon_caught",
            kRed);
    ui.label("FailedTitle", lost.gameObject(), {{0.5f, 0}, {300, 90}, {70, 365}}, "You lost", 60,
             kRed)
        .alignment = TextAlignment::Left;
    summaryLines(ui, lost.gameObject(), "Failed", 305, summary.failedReason, summary.failedTime);
    summary.failedCoins =
        &ui.label("FailedCoinsText", lost.gameObject(), {{0.5f, 0}, {760, 34}, {0, 234}}, "", 24);
    endButtons(ui, lost.gameObject(), m, 170);
    m.nativeADFailed =
        &nativeAdHolder(ui, lost.gameObject(), "Failed", PlacementID::LevelFinish, 62);
    lost.modal = true;
    m.failedPanel = &lost;

    FadePanel& won = ui.fadePanel("CompletePanel", &hud, 0, kShade);
    ui.icon("CompleteIcon", won.gameObject(), {{0.5f, 0}, {80, 80}, {-145, 385}}, "icon_trophy",
            kGold);
    ui.label("CompleteTitle", won.gameObject(), {{0.5f, 0}, {300, 90}, {55, 385}}, "You won!", 60,
             kGold)
        .alignment = TextAlignment::Left;
    summaryLines(ui, won.gameObject(), "Complete", 318, summary.completeReason,
                 summary.completeTime);
    ui.label("CoinsTitle", won.gameObject(), {{0.5f, 0}, {130, 50}, {-130, 232}}, "Coins:", 32);
    ui.icon("CoinsIcon", won.gameObject(), {{0.5f, 0}, {44, 44}, {-40, 232}}, "coin");
    m.coinsRecievedLabel = &ui.label("CoinsRecievedLabel", won.gameObject(),
                                     {{0.5f, 0}, {160, 50}, {70, 232}}, "0", 40, kGold);
    m.coinsRecievedLabel->alignment = TextAlignment::Left;
    summary.completeCoins =
        &ui.label("CoinsReasonText", won.gameObject(), {{0.5f, 0}, {760, 30}, {0, 194}}, "", 22);
    Button& twice =
        ui.button("DoubleScoreButton", won.gameObject(), {{0.5f, 0}, {470, 56}, {0, 148}},
                  "Double the coins", m, "DoubleScoreButton", kGold);
    m.doubleScoreButton = twice.gameObject().getComponent<Picture>();
    endButtons(ui, won.gameObject(), m, 82);
    m.nativeADcomplete =
        &nativeAdHolder(ui, won.gameObject(), "Complete", PlacementID::LevelFinish, 25, 50);
    won.modal = true;
    m.completePanel = &won;
}

// Which way a seeker near the hider might turn, and where the hider was when the seek is lost.
void seekerCue(Scene& scene, UiBuilder& ui, GameObject& hud) {
    GameObject& holder = ui.group("SeekerHint", hud, {{0.5f, 0.5f}, {1280, 720}});
    auto& cue = holder.addComponent<SeekerCue>();
    cue.hint = &buildEdgeHint(scene, holder, "SeekerHint", "Hider");
    cue.beacon = &buildBeacon(scene, "HiderBeacon");
}

}  // namespace

GameObject& buildMatchHud(Scene& scene, GameManager& m) {
    UiBuilder ui(scene);
    GameObject& hud = ui.canvas("MatchHud");
    m.movementJoystick =
        &ui.joystick("MovementJoystick", hud, {{0, 0}, {220, 220}, {170, 170}}, "Movement");
    m.cameraJoystick =
        &ui.joystick("CameraJoystick", hud, {{1, 0}, {220, 220}, {-170, 170}}, "CameraMovement");
    meters(ui, hud, m);
    hidingPanels(ui, hud, m);
    booPanels(ui, hud, m);
    cornerButtons(ui, hud, m);
    freeCoins(ui, hud, m);
    endPanels(ui, hud, m);
    seekerCue(scene, ui, hud);
    return hud;
}

}  // namespace hs
