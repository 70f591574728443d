#include "frontend/gui_stats.hpp"

#include <fmt/format.h>

#include "frontend/panels.hpp"
#include "platform/saved_state.hpp"

namespace hs {

std::string GUI_Stats::percentageText(float value) {
    return fmt::format("{:.2f} % ", value);
}

void GUI_Stats::awake() {
    handler("UpdateStats", &GUI_Stats::UpdateStats);
    handler("StatsPanelShowButton", &GUI_Stats::StatsPanelShowButton);
    handler("BackButton", &GUI_Stats::BackButton);
}

void GUI_Stats::UpdateStats() {
    SavedState& saved = SavedState::current();
    if (saved.getInt("LoginFB") != 1 && profilePicture)
        profilePicture->sprite = saved.getInt("Avatar") == 1 ? boy : girl;
    if (playerNameLabel) playerNameLabel->text = saved.getString("PlayerName");
    auto show = [&](const Ref<Label>& label, const char* key) {
        if (label) label->text = std::to_string(saved.getInt(key));
    };
    show(totalCoinsLabel, "Coins");
    show(totalGamesPlayedLabel, "GamesPlayed");
    show(gamesWonLabel, "GamesWon");
    show(gamesLostLabel, "GamesLost");
    int played = saved.getInt("GamesPlayed");
    percentage = played != 0 ? static_cast<float>(saved.getInt("GamesWon")) /
                                   static_cast<float>(played) * 100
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
