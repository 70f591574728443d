#pragma once
// Statistics: name, avatar, coins, matches played, won and lost, and the winning percentage.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class GUI_Stats : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    Ref<FadePanel> statsPanel;
    Ref<Picture> profilePicture;
    std::string boy, girl;  // avatar sprites
    Ref<Label> playerNameLabel, totalCoinsLabel, totalGamesPlayedLabel, gamesWonLabel,
        gamesLostLabel, winningPercentageLabel;
    float percentage = 0;

    // "33.33 % ": two decimals with a decimal point, then space, percent sign, space.
    static std::string percentageText(float percentage);

    GUI_Stats();
    void UpdateStats();
    // Refreshes the labels, then shows the panel.
    void StatsPanelShowButton();
    void BackButton();
};

}  // namespace hs
