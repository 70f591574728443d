#include "frontend/gui_store.hpp"

#include <fmt/format.h>

#include <cmath>

#include "ads/ads_manager.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/services.hpp"
#include "platform/time.hpp"

namespace hs {

std::string GUI_Store::countdownText(float seconds) {
    long whole = std::max(0L, std::lround(seconds));
    return fmt::format("00:{:02}", whole);
}

void GUI_Store::awake() {
    handler("PurhasePackage01", &GUI_Store::PurhasePackage01);
    handler("PurchasePackage02", &GUI_Store::PurchasePackage02);
}

void GUI_Store::PurhasePackage01() {
    if (!package01Interactive) return;
    SavedState& saved = SavedState::current();
    saved.setInt("Coins", saved.getInt("Coins") + 100);
    if (AdsManager::Instance) AdsManager::Instance->ShowAdmobInter();
    package01Interactive = false;
}

void GUI_Store::PurchasePackage02() {
    RewardedVideoService& video = Services::rewardedVideo();
    if (!package02Interactive || !video.isReady("rewardedVideo")) return;
    Ref<GUI_Store> self(this);
    video.show("rewardedVideo", [self](ShowResult result) {
        if (self) self->HandleShowResult(result);
    });
}

void GUI_Store::HandleShowResult(ShowResult result) {
    switch (result) {
        case ShowResult::Finished: {
            log::info("The ad was successfully shown.");
            package02Interactive = false;
            SavedState& saved = SavedState::current();
            saved.setInt("Coins", saved.getInt("Coins") + 350);
            break;
        }
        case ShowResult::Skipped:
            log::info("The ad was skipped before reaching the end.");
            break;
        case ShowResult::Failed:
            log::error("The ad failed to be shown.");
            break;
    }
}

void GUI_Store::update() {
    if (playerCoins) playerCoins->text = std::to_string(SavedState::current().getInt("Coins"));
    if (package01Timer) package01Timer->text = countdownText(timer01);
    if (package02Timer) package02Timer->text = countdownText(timer02);
    auto coolDown = [](bool& interactive, float& timer, const Ref<Label>& label, float length) {
        if (interactive) return;
        if (label) label->setEnabled(true);
        if (timer >= 0) timer -= Time::deltaTime();
        if (timer <= 0) {
            if (label) label->setEnabled(false);
            timer = length;
            interactive = true;
        }
    };
    coolDown(package01Interactive, timer01, package01Timer, kPackage01CoolDown);
    coolDown(package02Interactive, timer02, package02Timer, kPackage02CoolDown);
}

}  // namespace hs
