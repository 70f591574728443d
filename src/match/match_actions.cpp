// The match controller's buttons and the two end-of-match sequences.
#include <fmt/format.h>

#include <cmath>

#include "ads/ads_manager.hpp"
#include "characters/player_movement.hpp"
#include "frontend/gui_replays.hpp"
#include "frontend/gui_settings.hpp"
#include "frontend/tutorial.hpp"
#include "match/game_manager.hpp"
#include "match/saved_keys.hpp"
#include "online/remote_calls.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/services.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

namespace {

// The text names the sum that is paid, so both fields must change together.
struct CoinOffer {
    const char* text;
    int coins;
};
// Free-coin offers by the number of collections already taken in this match.
constexpr CoinOffer kCoinOffers[] = {{"Watch AD to get 100 free coins", 100},
                                     {"Watch AD to get 200 free coins", 200},
                                     {"Watch AD to get 300 free coins", 300},
                                     {"Watch AD to get 400 free coins", 400},
                                     {"Watch AD to get 500 free coins", 500}};

void addCoins(int amount) {
    keys::Coins.add(amount);
}

void increment(const SavedInt& key) {
    key.add(1);
}

AdsManager* ads() {
    return AdsManager::Instance.get();
}

}  // namespace

void GameManager::vibrateIfOn() {
    if (GUI_Settings::vibration) Services::device().vibrate();
}

// Both flags are needed: gameStart opens the seeking phase for the actors that read it, and
// start() has left a seeker unable to move.
void GameManager::SkipButton() {
    gameStart = true;
    isPlayerControllable = true;
}

GameObject* GameManager::controlledCharacter() const {
    if (!online()) return player.get();
    // With several hiders the first one found may be another player's copy: sit down the
    // character this client owns.
    for (GameObject* o : findGameObjectsWithTag("NPC"))
        if (auto* id = o->getComponent<NetworkIdentity>(); id && id->isMine()) return o;
    return npc_agent.get();
}

void GameManager::SitStandButton() {
    GameObject* character = controlledCharacter();
    Animator* anim = character ? character->getComponent<Animator>() : nullptr;
    // Flips even without a character or an animator, so the flag, the button's picture and the
    // movement lock stay in step.
    sit = !sit;
    if (anim) anim->setBool("crouch", sit);
    // The picture shows what the next press does: while sitting it offers standing up.
    if (sitButton) sitButton->sprite = sit ? standSprite : sitSprite;
    // A sitting character cannot walk; standing up gives control back.
    isPlayerControllable = !sit;
    // The tutorial's last step points at this button; pressing it completes the step.
    if (Tutorial* tutorial = Tutorial::Instance.get();
        tutorial && tutorial->shownArrow() == TutorialArrow::HideButton)
        tutorial->HideButton_Func();
}

void GameManager::disarmBooButton() {
    if (!booButton) return;
    // Dimming only changes the look; the Button component has to be disabled as well to stop
    // presses.
    booButton->color.a = kBooButtonDimmed;
    if (auto* button = booButton->gameObject().getComponent<Button>()) button->setEnabled(false);
}

void GameManager::BooButton() {
    // One catch counts once: presses while the boo panel fades out are the same catch. The
    // next catch is a new contact, which fills the meter again (match loop).
    if (booPressed_) return;
    // Online each hider is caught once, and only while the match is undecided.
    const int hider = PlayerMovement::NPC_Id;
    if (online() && (decided_ || !roster.isHider(hider) || roster.caught(hider))) return;
    booPressed_ = true;
    disarmBooButton();
    PlayerMovement::Executed = false;
    if (booPanel) booPanel->playReverse();
    foundNPC = false;
    once = false;
    if (!online()) {
        levelComplete = true;
        return;
    }
    gameState = true;
    if (auto* identity = gameObject().getComponent<NetworkIdentity>()) {
        identity->rpc(rpc::kMultiplayerGameEnd, RpcTarget::Player, hider);
        identity->rpc(rpc::kMultiplayerGameEnd, RpcTarget::Player, PlayerMovement::Player_Id);
        identity->rpc(rpc::kShowPlayersLeft, RpcTarget::AllBuffered, 0, {hider});
    }
}

void GameManager::OnGamePause() {
    // Online there is no pause: the time scale is local and would stop this client alone.
    if (online()) return;
    Time::setTimeScale(0);
    if (pausePanel) pausePanel->playForward();
    vibrateIfOn();
    if (ads()) ads()->GamePause();
    if (nativeADPause) nativeADPause->setActive(true);
}

void GameManager::OnGameResume() {
    // Lifts the zero set by OnGamePause(); without this the match would stay frozen behind the
    // closing panel.
    Time::setTimeScale(1);
    if (pausePanel) pausePanel->playReverse();
    if (nativeADPause) nativeADPause->setActive(false);
}

void GameManager::OnLevelRestart() {
    // Needs no time scale reset after a pause or a finished match, because awake() of the reloaded
    // scene does it.
    SceneManager::loadScene(gameObject().scene().buildIndex());
}

void GameManager::GoToMainMenu() {
    // The room is left before the menu loads, so this client does not stay a member of a match it
    // has quit.
    if (online()) MultiplayerClient::current().leaveRoom();
    SceneManager::loadScene(0);
}

void GameManager::ShowReplays() {
    GUI_Replays::openOnMenu = true;
    GoToMainMenu();
}

void GameManager::SoundOnFunc() {
    keys::SoundStatus.set("On");
}
void GameManager::SoundOffFunc() {
    keys::SoundStatus.set("Off");
}

void GameManager::DoubleScoreButton() {
    // A finished video disables the button: the coins are doubled once.
    if (doubleScoreButton && !doubleScoreButton->enabled()) return;
    RewardedVideoService& video = Services::rewardedVideo();
    // With no video ready the press does nothing, and the button stays enabled for another try.
    if (!video.isReady("rewardedVideo")) return;
    // The video can end after the scene has gone. The callback therefore holds a Ref and tests it,
    // where a plain this could dangle.
    Ref<GameManager> self(this);
    video.show("rewardedVideo", [self](ShowResult result) {
        if (self) self->HandleShowResult(result);
    });
}

void GameManager::HandleShowResult(ShowResult result) {
    switch (result) {
        case ShowResult::Failed:
            log::error("The ad failed to be shown.");
            break;
        case ShowResult::Skipped:
            log::info("The ad was skipped before reaching the end.");
            break;
        case ShowResult::Finished:
            // Checked again on arrival, so a second finished video pays nothing.
            if (doubleScoreButton && !doubleScoreButton->enabled()) break;
            if (doubleScoreButton) doubleScoreButton->setEnabled(false);
            // OnLevelComplete() has already paid the sum once, so adding it again doubles it: 560
            // coins become 1120 on the label.
            addCoins(coinsRecieved);
            if (coinsRecievedLabel) coinsRecievedLabel->text = std::to_string(2 * coinsRecieved);
            break;
    }
}

void GameManager::CollectCoinsButton() {
    // Text in the timer label means the wait for the next offer is still running, so the press is
    // ignored.
    if (collectTimerLabel && !collectTimerLabel->text.empty()) return;
    // A counter of 2 offers 300 coins. After five collections the index would leave the table, so
    // the last text and sum stay in force.
    if (counter >= 0 && counter < static_cast<int>(std::size(kCoinOffers))) {
        if (textDescriptionCollectCoinsPanel)
            textDescriptionCollectCoinsPanel->text = kCoinOffers[counter].text;
        rewardCoins = kCoinOffers[counter].coins;
    }
    if (collectCoinsPanel) collectCoinsPanel->playForward();
}

void GameManager::WatchADButton() {
    // Restarts the wait for the next offer; hiding the button and swapping the sprite for its
    // background below belong to the same change.
    collectCoinsTimer = 60;
    addCoins(rewardCoins);
    if (ads()) ads()->ShowAdmobInter();
    if (watchAdButton) watchAdButton->setActive(false);
    if (collectCoinsPanel) collectCoinsPanel->playReverse();
    if (collectCoinsSprite) collectCoinsSprite->setEnabled(false);
    if (collectCoinsBG) collectCoinsBG->setEnabled(true);
    // Moves on to the next offer: after the first collection the panel offers 200. start() sets it
    // back to 0 for each match.
    ++counter;
}

void GameManager::CanecelCollectButton() {
    // Leaves the counter alone, so the same offer comes back next time.
    if (collectCoinsPanel) collectCoinsPanel->playReverse();
}

Sequence GameManager::OnGameOver() {
    // Counted before the wait, so a loss stands even if the player leaves during those two
    // seconds.
    increment(keys::GamesLost);
    keys::RoomCreated.set(0);
    // The match runs on for as long as the catch burst lasts by default; only then does time stop
    // and the panel open.
    co_await WaitForSeconds{2};
    Time::setTimeScale(0);
    if (failedPanel) failedPanel->playForward();
    vibrateIfOn();
    if (ads()) ads()->GameOver();
    if (nativeADFailed) nativeADFailed->setActive(true);
}

Sequence GameManager::OnLevelComplete() {
    increment(keys::GamesWon);
    keys::RoomCreated.set(0);
    co_await WaitForSeconds{2};
    Time::setTimeScale(0);
    if (completePanel) completePanel->playForward();
    // 63.8 s on the seek timer give 63 + 500 = 563 coins. The sum is kept in the member because
    // HandleShowResult() needs it for doubling.
    coinsRecieved = static_cast<int>(std::floor(seekTimer)) + 500;
    addCoins(coinsRecieved);
    if (coinsRecievedLabel) coinsRecievedLabel->text = std::to_string(coinsRecieved);
    vibrateIfOn();
    if (ads()) ads()->GameComplete();
    if (nativeADcomplete) nativeADcomplete->setActive(true);
}

}  // namespace hs
