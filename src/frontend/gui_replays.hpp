#pragma once
// Recent matches, newest first (world, role, outcome, date), from the replays the game keeps;
// pressing one plays it back. Opened from the statistics screen, and from a match's end panel
// by way of the menu.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

struct ReplayListing {
    std::string file;
    std::string world, role, outcome, date;  // as shown: "Jungle", "Seek", "Won", "2 Jan 12:40"
};

class GUI_Replays : public Behaviour {
public:
    static constexpr std::size_t kRows = 8;
    // Set by the application: the recorded matches, newest first, and how to play one.
    static inline std::function<std::vector<ReplayListing>()> recorded;
    static inline std::function<void(const std::string& file)> play;
    // Asked for from a match's end panel: the menu opens the list when it starts.
    static inline bool openOnMenu = false;

    static const ScreenFields& screenFields();
    Ref<FadePanel> replaysPanel, statsPanel;
    std::array<Ref<Button>, kRows> rowButtons;
    std::array<Ref<Label>, kRows> rowTexts;

    GUI_Replays();
    void start() override;
    void ShowReplays();
    void HideReplays();

private:
    void playRow(std::size_t row);
    std::vector<ReplayListing> shown_;
};

}  // namespace hs
