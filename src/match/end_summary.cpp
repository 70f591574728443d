#include "match/end_summary.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "characters/character_name.hpp"
#include "match/catch_burst.hpp"
#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "online/player_names.hpp"
#include "platform/engine.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"

namespace hs {

namespace {

constexpr int kWinCoins = 500;
constexpr float kCaughtWithin = 5;  // metres: nearer than that when decided, a catch

std::string clock(float seconds) {
    float minutes = 0, rest = 0;
    GameManager::splitClock(std::max(0.0f, seconds), minutes, rest);
    return GameManager::clockText(minutes, rest);
}

void set(Label* label, const std::string& text) {
    if (label) label->text = text;
}

// The other side's character within reach of `own`, and its name.
std::string nameNear(GameObject* own) {
    GameObject* other = own ? nearestOtherCharacter(*own) : nullptr;
    if (!other ||
        distance(other->transform().position(), own->transform().position()) > kCaughtWithin)
        return {};
    const auto* name = other->getComponent<CharacterName>();
    return name ? name->displayName : std::string();
}

}  // namespace

const ScreenFields& EndSummary::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("failedReason", &EndSummary::failedReason);
        f("failedTime", &EndSummary::failedTime);
        f("failedCoins", &EndSummary::failedCoins);
        f("completeReason", &EndSummary::completeReason);
        f("completeTime", &EndSummary::completeTime);
        f("completeCoins", &EndSummary::completeCoins);
    });
    return fields;
}

std::string EndSummary::coinsReason(int coins) {
    const int forTime = coins - kWinCoins;
    if (forTime >= 0)
        return fmt::format("{} for the win + {} for the seconds left", kWinCoins, forTime);
    return fmt::format("{} for the win, {} as the clock ran out", kWinCoins, forTime);
}

void EndSummary::write() {
    const GameManager& m = *GameManager::Instance;
    const bool online = ConnectAndJoinRandom::MultiplayerGame;
    const bool hiding = m.thisGameMode == GameManager::gameMode::hide;
    GameObject* own = (online && hiding ? GameManager::npc_agent : GameManager::player).get();
    const std::string near = nameNear(own);
    const std::string hidden = "You stayed hidden for " + clock(seekSeconds_);
    if (m.gameOver) {
        if (hiding) {
            // Online the seeker is a person, named as it named itself.
            const std::string finder =
                online && m.roster.seeker() ? playerDisplayName(m.roster.seeker()) : near;
            set(failedReason, finder.empty() ? "The seeker has won" : "Found by " + finder);
            set(failedTime, hidden);
        } else {
            const GameObject* hider = GameManager::npc_agent.get();
            const auto* name = hider ? hider->getComponent<CharacterName>() : nullptr;
            set(failedReason, name && !online
                                  ? "Time is up: " + name->displayName + " stayed hidden"
                                  : "Time is up: not every hider was found");
            set(failedTime, "You searched for " + clock(seekSeconds_));
        }
        set(failedCoins, "No coins: only a win pays");
        return;
    }
    if (hiding) {
        // Online the room's clock may run out on another hider's screen first.
        const bool timeUp = m.seekTimer <= 0 || m.roomClockOut();
        set(completeReason, timeUp ? "Time is up: the seeker never found you"
                            : !online || m.roster.seekerGone() ? "The seeker has left"
                                                               : "Everyone else has left");
        set(completeTime, hidden);
    } else {
        const GameObject* hider = GameManager::npc_agent.get();
        const auto* name = hider ? hider->getComponent<CharacterName>() : nullptr;
        set(completeReason,
            name && !online ? "You found " + name->displayName : "Every hider is found or gone");
        set(completeTime, "Found in " + clock(seekSeconds_));
    }
}

void EndSummary::update() {
    GameManager* m = GameManager::Instance.get();
    if (!m) return;
    if (GameManager::gameStart) seekSeconds_ += Time::deltaTime();
    const bool decided = m->once && (m->gameOver || m->levelComplete);
    if (decided && !written_) {
        written_ = true;
        write();
    }
    // The coins are paid when the win panel comes.
    if (written_ && !paid_ && m->levelComplete && m->completePanel &&
        m->completePanel->opacity() > 0) {
        paid_ = true;
        set(completeCoins, coinsReason(m->coinsRecieved));
    }
}

}  // namespace hs
