// The match controller's per-frame step, in the order the match relies on: sound switch,
// free-coin countdown, room watch, the role's clocks and meters, the seeking phase, and the
// outcome, loss tested before win.
#include <fmt/format.h>

#include "characters/npc_ai.hpp"
#include "match/game_manager.hpp"
#include "match/saved_keys.hpp"
#include "online/connect_and_join_random.hpp"
#include "online/remote_calls.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/saved_state.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {
void show(GameObject* o, bool visible) {
    if (o) o->setActive(visible);
}
void setText(Label* label, std::string text) {
    if (label) label->text = std::move(text);
}
std::string distanceText(float metres, float) {
    return fmt::format("{:.2f}", metres);
}
float distanceBetween(const Ref<GameObject>& a, const Ref<GameObject>& b) {
    if (!a || !b) return 0;
    return hs::distance(a->transform().position(), b->transform().position());
}
}  // namespace

void GameManager::NumberText::show(Label* label, float a, float b,
                                   std::string (*format)(float, float)) {
    if (!label) return;
    if (a == a_ && b == b_ && label->text == text_) return;
    a_ = a, b_ = b;
    text_ = format(a, b);
    label->text = text_;
}

// The role steps come before the seeking phase because they can set gameStart, and the seek clock
// then starts in the same frame. In return they test the seekTimer and distances left by the
// previous frame. decide() comes last so that a flag raised in an earlier step is acted on at
// once.
void GameManager::update() {
    soundSwitch();
    freeCoinCountdown();
    if (online()) roomWatch();
    if (thisGameMode == gameMode::seek)
        seekRoleStep();
    else
        hideRoleStep();
    if (gameStart) seekingPhaseStep();
    decide();
}

void GameManager::soundSwitch() {
    // Stored text other than exactly "On" pauses the audio. The key is read again each frame, so a
    // change saved elsewhere takes effect without a call into this class.
    bool on = keys::SoundStatus.get() == "On";
    Audio::setPaused(!on);
    show(SoundOffButton, on);
    show(SoundOnButton, !on);
}

void GameManager::freeCoinCountdown() {
    if (collectCoinsTimer >= 0) {
        collectCoinsTimer -= Time::deltaTime();
        splitClock(collectCoinsTimer, minutesCollect, secondsCollect);
        collectClock_.show(collectTimerLabel, minutesCollect, secondsCollect, clockText);
    }
    if (collectCoinsTimer <= 0) {
        setText(collectTimerLabel, "");
        if (collectCoinsBG) collectCoinsBG->setEnabled(false);
        show(watchAdButton, true);
        if (collectCoinsSprite) collectCoinsSprite->setEnabled(true);
    }
}

void GameManager::roomWatch() {
    MultiplayerClient& client = MultiplayerClient::current();
    if (!client.inRoom()) {
        SceneManager::loadScene(0);
        return;
    }
    watchRoster();
    if (client.playerCount() < 2 && !decided_) levelComplete = true;
}

void GameManager::watchRoster() {
    for (std::size_t n = roster.update(MultiplayerClient::current().playerActors()).size(); n > 0;
         --n)
        lowerHidersLeft();
    if (decided_) return;
    // The seeker has gone: every hider still uncaught wins at once. The seeker wins once
    // every hider is caught or gone.
    if (thisGameMode == gameMode::hide ? roster.seekerGone() : roster.allHidersDone())
        levelComplete = true;
}

void GameManager::seekRoleStep() {
    if (gameStart && npc_hidingPanel) npc_hidingPanel->playReverse();
    if (seekTimer <= 0 && !decided_) gameOver = true;
    distanceMeters();
    if (online()) {
        if (hideTimer >= 0) hideTimer -= Time::deltaTime();
        // Once decided the seeking phase stays over: the clock and the seeker stand still
        // through the end wait, and the win is paid for the second it came.
        if (hideTimer <= 0 && !decided_) {
            gameStart = true;
            isPlayerControllable = true;
        }
    }
    booMeter();
}

void GameManager::distanceMeters() {
    // Offline only the first distance is measured, so the other two meters are forced off. The
    // limit includes 60 here, while online exactly 60 hides the meter.
    if (!online()) {
        show(distanceContainer, distance >= 60);
        show(distanceContainer02, false);
        show(distanceContainer03, false);
        return;
    }
    // Online a meter shows while its hider is farther than 60 m; other counts leave them be.
    const std::size_t hiders = All_Npc_Agents.size();
    if (hiders < 1 || hiders > 3) return;
    // With two hiders at 40 and 75 the first meter hides, the second shows, and the third is off
    // whatever distance03 still holds.
    show(distanceContainer, distance > 60);
    show(distanceContainer02, hiders >= 2 && distance02 > 60);
    show(distanceContainer03, hiders >= 3 && distance03 > 60);
}

void GameManager::booMeter() {
    if (foundNPC) {
        // Only a contact begun after the last boo sets foundNPC again: a new catch.
        booPressed_ = false;
        if (booPanel) booPanel->playForward();
        if (!booFiller) return;
        // Filling goes by frames, not seconds: from empty, 0.01 a frame needs about 100 frames of
        // unbroken contact, some 1.7 s at 60 frames per second.
        booFiller->setFillAmount(booFiller->fillAmount() + 0.01f);
        if (booFiller->fillAmount() == 1.0f && booButton) {
            booButton->color.a = 1;
            if (auto* button = booButton->gameObject().getComponent<Button>())
                button->setEnabled(true);
        }
    } else {
        if (booPanel) booPanel->playReverse();
        if (booFiller) booFiller->setFillAmount(0);
        // An empty meter leaves nothing to press when contact is made again.
        disarmBooButton();
    }
}

void GameManager::hideRoleStep() {
    splitClock(hideTimer, minutesToHide, secondsToHide);
    hideTimer -= Time::deltaTime();
    hideClock_.show(hideTimerLabel, minutesToHide, secondsToHide, clockText);
    show(distanceContainer, false);
    show(distanceContainer02, false);
    show(distanceContainer03, false);
    // Once the end sequence has started the seeking phase stays over: restarting it here
    // would run the seek clock on through the end wait and cut the hider's win coins.
    if (hideTimer <= 0 && !decided_) gameStart = true;
    if (gameStart && player_hidingPanel) player_hidingPanel->playReverse();
    if (seekTimer <= 0) {
        if (!online())
            levelComplete = true;
        else
            sendClockOut();
    }
}

void GameManager::sendClockOut() {
    gameState = true;
    // Repeated while the clock stands below zero, but at a pace the relay allows whatever
    // the frame rate; the call is delivered reliably, so the repeat is only a safeguard.
    const double now = Time::unscaledTime();
    if (now < nextEndCall_) return;
    nextEndCall_ = now + kEndCallInterval;
    if (auto* identity = gameObject().getComponent<NetworkIdentity>())
        identity->rpc(rpc::kMultiplayerGameEnd, RpcTarget::AllBuffered);
}

void GameManager::seekingPhaseStep() {
    splitClock(seekTimer, minutes, seconds);
    seekTimer -= Time::deltaTime();
    levelClock_.show(levelTimerLabel, minutes, seconds, clockText);
    if (!online()) {
        distance = distanceBetween(player, npc_agent);
        distanceTexts_[0].show(distanceLabel, distance, 0, distanceText);
        NPC_AI::playerInRange = distance <= 25;
        return;
    }
    float* distances[] = {&distance, &distance02, &distance03};
    Label* labels[] = {distanceLabel, distanceLabel02, distanceLabel03};
    const std::size_t count = std::min<std::size_t>(3, All_Npc_Agents.size());
    for (std::size_t k = 0; k < count; ++k)
        *distances[k] = distanceBetween(player, All_Npc_Agents[k]);
    for (std::size_t k = 0; k < count; ++k)
        distanceTexts_[k].show(labels[k], *distances[k], 0, distanceText);
    NPC_AI::playerInRange = distance <= 25;
    if (count >= 2) NPC_AI::playerInRange = distance02 <= 25;
    if (count >= 3) NPC_AI::playerInRange = distance03 <= 25;
}

bool GameManager::winHolds() const {
    if (!levelComplete) return false;
    // Online a hider's win stands at once; the seeker's once every hider is caught or gone.
    return !online() || thisGameMode == gameMode::hide || roster.allHidersDone();
}

void GameManager::decide() {
    if (gameOver && !once) {
        if (thisGameMode == gameMode::hide && enemyBooPanel) enemyBooPanel->playForward();
        gameStart = false;
        isPlayerControllable = false;
        startSequence(OnGameOver());
        once = true;
        decided_ = true;
    }
    if (winHolds() && !once) {
        gameStart = false;
        isPlayerControllable = false;
        startSequence(OnLevelComplete());
        once = true;
        decided_ = true;
    }
    // Once decided there is nothing left to hide from: the sit button goes.
    if (decided_ && sitButton) sitButton->setEnabled(false);
}

}  // namespace hs
