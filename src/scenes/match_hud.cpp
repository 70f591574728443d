#include "scenes/match_hud.hpp"

#include "match/game_manager.hpp"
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
void endButtons(UiBuilder& ui, GameObject& panel, GameManager& m, float y) {
    m.restartButtons.push_back(&ui.button("RestartButton", panel,
                                          {{0.5f, 0.5f}, {220, 64}, {-130, y}}, "Restart", m,
                                          "OnLevelRestart", kGreen)
                                    .gameObject());
    ui.button("MenuButton", panel, {{0.5f, 0.5f}, {220, 64}, {130, y}}, "Menu", m, "GoToMainMenu",
              kGrey);
}

void hidingPanels(UiBuilder& ui, GameObject& hud, GameManager& m) {
    FadePanel& hider =
        ui.fadePanel("PlayerHidingPanel", hud, {top(0.5f), {520, 150}, {0, -110}}, kShade);
    ui.label("HideTitle", hider.gameObject(), {{0.5f, 1}, {500, 50}, {0, -35}},
             "Hide! The seeker is coming", 32);
    m.hideTimerLabel = &ui.label("HideTimer", hider.gameObject(), {{0.5f, 0}, {300, 80}, {0, 50}},
                                 "0:00", 64, kGold);
    m.player_hidingPanel = &hider;

    FadePanel& seeker =
        ui.fadePanel("NPCHidingPanel", hud, {top(0.5f), {560, 150}, {0, -110}}, kShade);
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
            ui.group("DistanceContainer" + n, hud, {{0, 1}, {230, 60}, {130, -50.0f - 70 * i}});
        ui.picture("DistanceBack", box, {{0.5f, 0.5f}, {230, 60}}, kDark);
        ui.label("DistanceTitle", box, {{0, 0.5f}, {90, 50}, {50, 0}}, "Far:", 26);
        labels[i] = &ui.label("DistanceLabel" + n, box, {{1, 0.5f}, {140, 50}, {-75, 0}}, "0.00",
                              30, kGold);
        holders[i] = &box;
    }
    m.distanceContainer = holders[0];
    m.distanceContainer02 = holders[1];
    m.distanceContainer03 = holders[2];
    m.distanceLabel = labels[0];
    m.distanceLabel02 = labels[1];
    m.distanceLabel03 = labels[2];
    m.levelTimerLabel = &ui.label("LevelTimerLabel", hud, {top(0.5f), {180, 64}, {0, -40}}, "", 44);
}

void booPanels(UiBuilder& ui, GameObject& hud, GameManager& m) {
    FadePanel& boo =
        ui.fadePanel("BooPanel", hud, {{0.5f, 0}, {420, 170}, {0, 150}}, Color::clear());
    ui.picture("BooFillerBack", boo.gameObject(), {{0.5f, 1}, {400, 36}, {0, -25}}, kDark);
    m.booFiller =
        &ui.picture("BooFiller", boo.gameObject(), {{0.5f, 1}, {396, 30}, {0, -25}}, kGold);
    m.booFiller->setFillAmount(0);
    Button& button = ui.button("BooButton", boo.gameObject(), {{0.5f, 0}, {240, 90}, {0, 55}},
                               "BOO!", m, "BooButton", kRed);
    m.booButton = button.gameObject().getComponent<Picture>();
    m.booButton->color.a = GameManager::kBooButtonDimmed;
    button.sound = "boo";
    button.setEnabled(false);  // switched on once the meter is full
    m.booPanel = &boo;

    FadePanel& caught =
        ui.fadePanel("EnemyBooPanel", hud, {{0.5f, 0.5f}, {520, 160}, {0, 80}}, kShade);
    ui.label("CaughtText", caught.gameObject(), {{0.5f, 0.5f}, {500, 120}},
             "BOO! You have been found", 36, kRed);
    m.enemyBooPanel = &caught;
}

void cornerButtons(UiBuilder& ui, GameObject& hud, GameManager& m) {
    m.PauseButton = &ui.button("PauseButton", hud, {{1, 1}, {80, 80}, {-60, -60}}, "II", m,
                               "OnGamePause", kDark)
                         .gameObject();
    m.SoundOffButton = &ui.button("SoundOffButton", hud, {{1, 1}, {80, 80}, {-150, -60}}, "On", m,
                                  "SoundOffFunc", kDark)
                            .gameObject();
    m.SoundOnButton = &ui.button("SoundOnButton", hud, {{1, 1}, {80, 80}, {-150, -60}}, "Off", m,
                                 "SoundOnFunc", kGrey)
                           .gameObject();
    Button& sit = ui.button("SitButton", hud, {{1, 0}, {120, 120}, {-330, 100}}, "Sit", m,
                            "SitStandButton", kDark);
    m.sitButton = sit.gameObject().getComponent<Picture>();
    m.sitSprite = "sit";
    m.standSprite = "stand";
    m.sitButton->sprite = m.sitSprite;
    // The face shows the action it will perform.
    if (Transform* text = sit.transform().find("SitButtonCaption"))
        if (auto* caption = text->gameObject().getComponent<Caption>())
            caption->textBySprite = {{m.sitSprite, "Sit"}, {m.standSprite, "Stand"}};

    GameObject& holder = ui.group("PlayersLeftHolder", hud, {top(0.5f), {300, 44}, {0, -100}});
    m.PlayerRemaining_text =
        &ui.label("PlayerRemainingText", holder, {{0.5f, 0.5f}, {300, 44}}, "", 28);
    m.playersLeft_Holder = &holder;
}

void freeCoins(UiBuilder& ui, GameObject& hud, GameManager& m) {
    m.collectCoinsBG = &ui.picture("CollectCoinsBG", hud, {{1, 1}, {130, 44}, {-90, -140}}, kDark);
    m.collectTimerLabel =
        &ui.label("CollectTimerLabel", hud, {{1, 1}, {130, 44}, {-90, -140}}, "1:00", 28);
    Button& face = ui.button("CollectCoinsButton", hud, {{1, 1}, {130, 60}, {-90, -200}}, "Coins",
                             m, "CollectCoinsButton", kGold);
    m.collectCoinsSprite = face.gameObject().getComponent<Picture>();
    m.collectCoinsSprite->setEnabled(false);

    FadePanel& offer = ui.fadePanel("CollectCoinsPanel", hud, {{0.5f, 0.5f}, {560, 260}}, kDark);
    m.textDescriptionCollectCoinsPanel =
        &ui.label("TextDescriptionCollectCoinsPanel", offer.gameObject(),
                  {{0.5f, 1}, {520, 80}, {0, -70}}, "Watch AD to get 100 free coins", 30);
    m.watchAdButton =
        &ui.button("WatchAdButton", offer.gameObject(), {{0.5f, 0}, {220, 64}, {-125, 60}}, "Watch",
                   m, "WatchADButton", kGreen)
             .gameObject();
    m.watchAdButton->setActive(false);
    ui.button("CancelCollectButton", offer.gameObject(), {{0.5f, 0}, {220, 64}, {125, 60}},
              "Cancel", m, "CanecelCollectButton", kGrey);
    m.collectCoinsPanel = &offer;
}

void endPanels(UiBuilder& ui, GameObject& hud, GameManager& m) {
    FadePanel& pause = ui.fadePanel("PausePanel", &hud, 0, kShade);
    ui.label("PauseTitle", pause.gameObject(), {{0.5f, 0.5f}, {500, 80}, {0, 170}}, "Paused", 54);
    ui.button("ResumeButton", pause.gameObject(), {{0.5f, 0.5f}, {480, 70}, {0, 60}}, "Resume", m,
              "OnGameResume", kGreen);
    endButtons(ui, pause.gameObject(), m, -30);
    m.nativeADPause =
        &ui.group("NativeADPause", pause.gameObject(), {{0.5f, 0}, {600, 140}, {0, 110}});
    ui.nativeAd("PauseNativeAd", *m.nativeADPause, {0, 0, 600, 140}, PlacementID::Pause);
    m.nativeADPause->setActive(false);
    m.pausePanel = &pause;

    FadePanel& lost = ui.fadePanel("FailedPanel", &hud, 0, kShade);
    ui.label("FailedTitle", lost.gameObject(), {{0.5f, 0.5f}, {600, 90}, {0, 170}}, "You lost", 60,
             kRed);
    endButtons(ui, lost.gameObject(), m, 40);
    m.nativeADFailed =
        &ui.group("NativeADFailed", lost.gameObject(), {{0.5f, 0}, {600, 140}, {0, 110}});
    ui.nativeAd("FailedNativeAd", *m.nativeADFailed, {0, 0, 600, 140}, PlacementID::LevelFinish);
    m.nativeADFailed->setActive(false);
    m.failedPanel = &lost;

    FadePanel& won = ui.fadePanel("CompletePanel", &hud, 0, kShade);
    ui.label("CompleteTitle", won.gameObject(), {{0.5f, 0.5f}, {600, 90}, {0, 190}}, "You won!", 60,
             kGold);
    ui.label("CoinsTitle", won.gameObject(), {{0.5f, 0.5f}, {200, 60}, {-80, 110}}, "Coins:", 36);
    m.coinsRecievedLabel = &ui.label("CoinsRecievedLabel", won.gameObject(),
                                     {{0.5f, 0.5f}, {200, 60}, {80, 110}}, "0", 40, kGold);
    Button& twice =
        ui.button("DoubleScoreButton", won.gameObject(), {{0.5f, 0.5f}, {480, 64}, {0, 35}},
                  "Double the coins", m, "DoubleScoreButton", kGold);
    m.doubleScoreButton = twice.gameObject().getComponent<Picture>();
    endButtons(ui, won.gameObject(), m, -45);
    m.nativeADcomplete =
        &ui.group("NativeADComplete", won.gameObject(), {{0.5f, 0}, {600, 140}, {0, 110}});
    ui.nativeAd("CompleteNativeAd", *m.nativeADcomplete, {0, 0, 600, 140},
                PlacementID::LevelFinish);
    m.nativeADcomplete->setActive(false);
    m.completePanel = &won;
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
    return hud;
}

}  // namespace hs
