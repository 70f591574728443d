#include "app/match_reporter.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/engine.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"

namespace hs {

std::optional<nlohmann::json> shownOutcome() {
    GameManager* m = GameManager::Instance.get();
    if (!m || !m->once) return std::nullopt;
    const bool won = !m->gameOver;
    const FadePanel* panel = won ? m->completePanel : m->failedPanel;
    if (!panel || !panel->isFullyShown()) return std::nullopt;
    return nlohmann::json{
        {"outcome", won ? "win" : "loss"},
        {"coins_received", won ? m->coinsRecieved : 0},
        {"seek_timer_left", m->seekTimer},
        {"frames", Time::frameCount()},
        {"role", m->thisGameMode == GameManager::gameMode::seek ? "seek" : "hide"},
        {"online", ConnectAndJoinRandom::MultiplayerGame}};
}

void MatchReporter::phase(const char* name) {
    if (phase_ == name) return;
    phase_ = name;
    // std::endl flushes, so a reader on a pipe gets the line at once.
    std::cout << name << std::endl;
}

void MatchReporter::update() {
    GameManager* m = GameManager::Instance.get();
    if (!m) return;
    // A friends' room counts its hiders down on screen; each new count is a line of its own.
    if (m->playersLeft_Holder && m->playersLeft_Holder->activeInHierarchy() &&
        m->PlayerRemaining_text && m->PlayerRemaining_text->text != hidersLeft_) {
        hidersLeft_ = m->PlayerRemaining_text->text;
        if (!hidersLeft_.empty()) std::cout << hidersLeft_ << std::endl;
    }
    if (reported_) return;
    if (m->once)
        phase(m->gameOver ? "lost" : "won");
    else if (GameManager::gameStart)
        phase("seeking");
    else if (phase_.empty())
        phase("hiding");
    if (phase_ != "won" && phase_ != "lost") return;
    const auto result = shownOutcome();
    if (!result) return;
    reported_ = true;
    std::cout << result->dump() << std::endl;
    if (onDecided) onDecided();
}

}  // namespace hs
