#include "match/game_manager.hpp"

#include <fmt/format.h>

#include "characters/breathe.hpp"
#include "characters/camera_movement.hpp"
#include "characters/player_movement.hpp"
#include "frontend/gui_mode_selection.hpp"
#include "match/saved_keys.hpp"
#include "online/connect_and_join_random.hpp"
#include "online/player_status.hpp"
#include "online/remote_calls.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/random.hpp"
#include "platform/saved_state.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

GameManager::GameManager() {
    collectCoinsTimer = 60;
    rewardCoins = 100;
    handler("SkipButton", &GameManager::SkipButton);
    handler("SitStandButton", &GameManager::SitStandButton);
    handler("BooButton", &GameManager::BooButton);
    handler("OnGamePause", &GameManager::OnGamePause);
    handler("OnGameResume", &GameManager::OnGameResume);
    handler("OnLevelRestart", &GameManager::OnLevelRestart);
    handler("GoToMainMenu", &GameManager::GoToMainMenu);
    handler("ShowReplays", &GameManager::ShowReplays);
    handler("SoundOnFunc", &GameManager::SoundOnFunc);
    handler("SoundOffFunc", &GameManager::SoundOffFunc);
    handler("DoubleScoreButton", &GameManager::DoubleScoreButton);
    handler("CollectCoinsButton", &GameManager::CollectCoinsButton);
    handler("WatchADButton", &GameManager::WatchADButton);
    handler("CanecelCollectButton", &GameManager::CanecelCollectButton);
    handler(rpc::kSpawnMultiplayer, &GameManager::SpawnMultiplayer);
    handler(rpc::kMultiplayerGameEnd, &GameManager::MultiplayerGameEnd);
    handler(rpc::kShowPlayersLeft, &GameManager::ShowPlayersLeft);
}

bool GameManager::online() const {
    return ConnectAndJoinRandom::MultiplayerGame;
}

void GameManager::awake() {
    Time::setTimeScale(1);
    Instance = this;
    if (TutorialScript) TutorialScript->setActive(!GUI_ModeSelection::TutorialNotRequired);
    if (keys::Controls.saved()) {
        bool fixed = keys::Controls.get() == 0;
        if (movementJoystick) movementJoystick->fixedInPlace = fixed;
        if (cameraJoystick) cameraJoystick->fixedInPlace = fixed;
    }
    thisGameMode = keys::GameMode.get() == 1 ? gameMode::seek : gameMode::hide;
    if (online()) {
        thisGameMode =
            MultiplayerClient::current().isMasterClient() ? gameMode::seek : gameMode::hide;
        if (skipButton) skipButton->setActive(false);
        for (GameObject* b : restartButtons) b->setActive(false);
    }
    _GameMode = thisGameMode;
    // "ShowPlayersLeft" names the caught hider, so every client knows who is out.
    if (auto* identity = gameObject().getComponent<NetworkIdentity>())
        identity->onRpc(rpc::kShowPlayersLeft, [this](const RpcArgs& args) {
            const auto* actor = args.empty() ? nullptr : std::get_if<std::int32_t>(&args.front());
            if (actor)
                caughtHider(*actor);
            else
                ShowPlayersLeft();
        });
    SpawnPlayer();
}

void GameManager::SpawnPlayer() {
    const int selected = keys::SelectedCharacter.get();
    if (!playerSpawnPoint) return;
    const Transform& spawn = playerSpawnPoint->transform();
    if (!online()) {
        // A value from an older or damaged save must not index past the list.
        std::size_t index = 0;
        if (selected >= 0 && selected < static_cast<int>(playerCharacters.size()))
            index = static_cast<std::size_t>(selected);
        else
            log::errorOnce(
                "SelectedCharacter",
                fmt::format("Saved SelectedCharacter {} is not a character; playing character 0",
                            selected));
        if (playerCharacters.empty()) return;
        player = instantiate(playerCharacters[index], spawn.position(), spawn.rotation());
        return;
    }
    // The online templates are numbered from 1: a saved 0 gives "Character01" for the seeker and
    // "Ene01" for a hider.
    const std::string n = std::to_string(selected + 1);
    MultiplayerClient& client = MultiplayerClient::current();
    if (client.isMasterClient()) {
        player = client.instantiate("Character0" + n, spawn.position(), spawn.rotation(), 0);
        followWithCamera(player.get());
        return;
    }
    // Without spawn points there is no index to draw, so no character is created and no remote
    // call is sent.
    if (enemySpawnPoint.empty()) return;
    const Transform& at = enemySpawnPoint[static_cast<std::size_t>(Random::range(
                                              0, static_cast<int>(enemySpawnPoint.size())))]
                              ->transform();
    // A hider's own character is kept in npc_agent, not in player; controlledCharacter() relies on
    // this when online.
    npc_agent = client.instantiate("Ene0" + n, at.position(), at.rotation(), 0);
    followWithCamera(npc_agent.get());
    if (auto* identity = gameObject().getComponent<NetworkIdentity>())
        identity->rpc(rpc::kSpawnMultiplayer, RpcTarget::AllBuffered);
}

void GameManager::followWithCamera(GameObject* character) {
    if (!cameraScript || !character) return;
    // Set even when the camera has no target object; the steps below only redirect the easing to
    // the character's camera mark.
    cameraScript->playerMovement = character->getComponent<PlayerMovement>();
    // Other players' copies carry a camera mark too; the camera must not pick theirs.
    if (cameraScript->targetObject)
        if (auto* ease = cameraScript->targetObject->getComponent<Breathe>())
            for (Transform* child : character->transform().children())
                if (child->gameObject().compareTag("CameraPoint"))
                    ease->target = child->gameObject();
}

void GameManager::start() {
    gameOver = false;
    levelComplete = false;
    gameStart = false;
    foundNPC = false;
    if (PauseButton) PauseButton->setActive(!online());
    if (!keys::SoundStatus.saved()) keys::SoundStatus.set("On");
    counter = 0;
    keys::BooCounter.set(0);
    PlayerMovement::Executed = false;
    All_Npc_Agents.clear();
    for (GameObject* o : findGameObjectsWithTag("NPC")) All_Npc_Agents.emplace_back(o);
    if (thisGameMode == gameMode::seek) {
        if (npc_hidingPanel) npc_hidingPanel->playForward();
        isPlayerControllable = false;
        if (sitButton) sitButton->setEnabled(false);
    } else {
        if (player_hidingPanel) player_hidingPanel->playForward();
        isPlayerControllable = true;
        if (sitButton) sitButton->setEnabled(true);
    }
    startSequence(Find_PlayerLeft());
    if (playersLeft_Holder)
        playersLeft_Holder->setActive(online() && keys::LobbyName.get() == "PlayingWithFriend");
    if (online()) {
        MultiplayerClient& client = MultiplayerClient::current();
        keys::Player_Left.set(client.playerCount() - 1);
        roster.begin(client.masterActorNumber(), client.playerActors());
    }
    // The handler's own copy stays as it was: focus coming back restores that one.
    if (PlayerStatus::write) PlayerStatus::write("Playing");
    keys::GamesPlayed.add(1);
}

void GameManager::splitClock(float t, float& m, float& s) {
    // 125.7 s splits into 2 and 5, shown as "2:05". Flooring takes -0.5 s to minute -1, which is
    // how clockText() recognises a clock that has run out.
    m = std::floor(t / 60);
    s = std::floor(t - m * 60);
}

std::string GameManager::clockText(float m, float s) {
    // A clock that has run out shows 0:00, though its value goes on below zero.
    if (m < 0) return "0:00";
    // "{0:0}:{1:00}": whole numbers, seconds padded to two digits.
    return fmt::format("{:.0f}:{:02.0f}", m, s);
}

// The match interface's widgets, bound by assets/screens/hud.json.
const ScreenFields& GameManager::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("movementJoystick", &GameManager::movementJoystick);
        f("cameraJoystick", &GameManager::cameraJoystick);
        f("levelTimerLabel", &GameManager::levelTimerLabel);
        f("hideTimerLabel", &GameManager::hideTimerLabel);
        f("coinsRecievedLabel", &GameManager::coinsRecievedLabel);
        f("collectTimerLabel", &GameManager::collectTimerLabel);
        f("textDescriptionCollectCoinsPanel", &GameManager::textDescriptionCollectCoinsPanel);
        f("PlayerRemaining_text", &GameManager::PlayerRemaining_text);
        f("distanceContainer", &GameManager::distanceContainer);
        f("distanceContainer02", &GameManager::distanceContainer02);
        f("distanceContainer03", &GameManager::distanceContainer03);
        f("distanceLabel", &GameManager::distanceLabel);
        f("distanceLabel02", &GameManager::distanceLabel02);
        f("distanceLabel03", &GameManager::distanceLabel03);
        f("npc_hidingPanel", &GameManager::npc_hidingPanel);
        f("player_hidingPanel", &GameManager::player_hidingPanel);
        f("booPanel", &GameManager::booPanel);
        f("enemyBooPanel", &GameManager::enemyBooPanel);
        f("pausePanel", &GameManager::pausePanel);
        f("failedPanel", &GameManager::failedPanel);
        f("completePanel", &GameManager::completePanel);
        f("collectCoinsPanel", &GameManager::collectCoinsPanel);
        f("booFiller", &GameManager::booFiller);
        f("booButton", &GameManager::booButton);
        f("sitButton", &GameManager::sitButton);
        f("doubleScoreButton", &GameManager::doubleScoreButton);
        f("collectCoinsSprite", &GameManager::collectCoinsSprite);
        f("collectCoinsBG", &GameManager::collectCoinsBG);
        f("skipButton", &GameManager::skipButton);
        f("watchAdButton", &GameManager::watchAdButton);
        f("PauseButton", &GameManager::PauseButton);
        f("SoundOnButton", &GameManager::SoundOnButton);
        f("SoundOffButton", &GameManager::SoundOffButton);
        f("playersLeft_Holder", &GameManager::playersLeft_Holder);
        f("nativeADPause", &GameManager::nativeADPause);
        f("nativeADcomplete", &GameManager::nativeADcomplete);
        f("nativeADFailed", &GameManager::nativeADFailed);
        f("restartButtons", &GameManager::restartButtons);
    });
    return fields;
}

void GameManager::requiredReferences(RequiredReferences& r) const {
    screenFields().require(*this, r);
    r("cameraScript", cameraScript);
    r("playerSpawnPoint", playerSpawnPoint);
    r("enemySpawnPoint", enemySpawnPoint);
    r("playerCharacters", playerCharacters);
    r("TutorialScript", TutorialScript);
    r("sitSprite", sitSprite);
    r("standSprite", standSprite);
}

}  // namespace hs
