#include "frontend/gui_replays.hpp"

#include <fmt/format.h>

namespace hs {

const ScreenFields& GUI_Replays::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("replaysPanel", &GUI_Replays::replaysPanel);
        f("statsPanel", &GUI_Replays::statsPanel);
        f("rowButtons", &GUI_Replays::rowButtons);
        f("rowTexts", &GUI_Replays::rowTexts);
    });
    return fields;
}

GUI_Replays::GUI_Replays() {
    handler("ShowReplays", &GUI_Replays::ShowReplays);
    handler("HideReplays", &GUI_Replays::HideReplays);
    // One handler a row, all served by playRow.
    for (std::size_t row = 0; row < kRows; ++row)
        handler(fmt::format("PlayReplay{}", row + 1), [this, row] { playRow(row); });
}

void GUI_Replays::start() {
    if (!openOnMenu) return;
    openOnMenu = false;
    ShowReplays();
}

void GUI_Replays::ShowReplays() {
    shown_ = recorded ? recorded() : std::vector<ReplayListing>{};
    if (shown_.size() > kRows) shown_.resize(kRows);
    for (std::size_t row = 0; row < kRows; ++row) {
        // With nothing recorded the first row says so, and plays nothing.
        const bool used = row < shown_.size() || row == 0;
        if (rowButtons[row]) {
            rowButtons[row]->gameObject().setActive(used);
            rowButtons[row]->interactable = row < shown_.size();
        }
        if (!used || !rowTexts[row]) continue;
        if (row >= shown_.size()) {
            rowTexts[row]->text = "No match recorded yet: play one, and it is kept here.";
            continue;
        }
        const ReplayListing& r = shown_[row];
        rowTexts[row]->text = fmt::format("{}   {}   {}   {}", r.world, r.role, r.outcome, r.date);
    }
    if (statsPanel && statsPanel->isFullyShown()) statsPanel->playReverse();
    if (replaysPanel) replaysPanel->playForward();
}

void GUI_Replays::HideReplays() {
    if (replaysPanel) replaysPanel->playReverse();
    if (statsPanel) statsPanel->playForward();
}

void GUI_Replays::playRow(std::size_t row) {
    if (row < shown_.size() && play) play(shown_[row].file);
}

}  // namespace hs
