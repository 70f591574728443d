#include "frontend/gui_stats.hpp"

#include <fmt/format.h>

#include "frontend/panels.hpp"
#include "match/saved_keys.hpp"
#include "platform/saved_state.hpp"

namespace hs {

const ScreenFields& GUI_Stats::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("statsPanel", &GUI_Stats::statsPanel);
        f("profilePicture", &GUI_Stats::profilePicture);
        f("playerNameLabel", &GUI_Stats::playerNameLabel);
        f("totalCoinsLabel", &GUI_Stats::totalCoinsLabel);
        f("totalGamesPlayedLabel", &GUI_Stats::totalGamesPlayedLabel);
        f("gamesWonLabel", &GUI_Stats::gamesWonLabel);
        f("gamesLostLabel", &GUI_Stats::gamesLostLabel);
        f("winningPercentageLabel", &GUI_Stats::winningPercentageLabel);
    });
    return fields;
}

std::string GUI_Stats::percentageText(float value) {
    return fmt::format("{:.2f} % ", value);
}

GUI_Stats::GUI_Stats() {
    handler("UpdateStats", &GUI_Stats::UpdateStats);
    handler("StatsPanelShowButton", &GUI_Stats::StatsPanelShowButton);
    handler("BackButton", &GUI_Stats::BackButton);
}

void GUI_Stats::UpdateStats() {
    // With LoginFB at 1 the picture is left as it is. Otherwise Avatar 1 gives the boy sprite and
    // any other value the girl sprite.
    if (keys::LoginFB.get() != 1 && profilePicture)
        profilePicture->sprite = keys::Avatar.get() == 1 ? boy : girl;
    if (playerNameLabel) playerNameLabel->text = keys::PlayerName.get();
    auto show = [](const Ref<Label>& label, const SavedInt& key) {
        if (label) label->text = std::to_string(key.get());
    };
    show(totalCoinsLabel, keys::Coins);
    show(totalGamesPlayedLabel, keys::GamesPlayed);
    show(gamesWonLabel, keys::GamesWon);
    show(gamesLostLabel, keys::GamesLost);
    int played = keys::GamesPlayed.get();
    // The casts keep the fraction that integer division would drop: 3 wins in 8 games give 37.5,
    // shown as "37.50 % ". With no games played the result is 0, which avoids dividing by zero.
    percentage = played != 0
                     ? static_cast<float>(keys::GamesWon.get()) / static_cast<float>(played) * 100
                     : 0;
    if (winningPercentageLabel) winningPercentageLabel->text = percentageText(percentage);
}

void GUI_Stats::StatsPanelShowButton() {
    UpdateStats();
    showPanel(statsPanel);
}

void GUI_Stats::BackButton() {
    hidePanel(statsPanel);
}

}  // namespace hs
