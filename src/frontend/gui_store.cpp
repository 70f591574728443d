#include "frontend/gui_store.hpp"

#include <fmt/format.h>

#include <cmath>

#include "ads/ads_manager.hpp"
#include "match/saved_keys.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/services.hpp"
#include "platform/time.hpp"

namespace hs {

const ScreenFields& GUI_Store::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("playerCoins", &GUI_Store::playerCoins);
        f("package01Timer", &GUI_Store::package01Timer);
        f("package02Timer", &GUI_Store::package02Timer);
    });
    return fields;
}

std::string GUI_Store::countdownText(float seconds) {
    // Rounds halves up, so 6.5 gives "00:07" and 6.4 gives "00:06"; a negative time is held at
    // zero.
    long whole = std::max(0L, std::lround(seconds));
    return fmt::format("00:{:02}", whole);
}

GUI_Store::GUI_Store() {
    handler("PurhasePackage01", &GUI_Store::PurhasePackage01);
    handler("PurchasePackage02", &GUI_Store::PurchasePackage02);
}

void GUI_Store::PurhasePackage01() {
    if (!package01Interactive) return;
    keys::Coins.add(100);
    if (AdsManager::Instance) AdsManager::Instance->ShowAdmobInter();
    package01Interactive = false;
}

void GUI_Store::PurchasePackage02() {
    RewardedVideoService& video = Services::rewardedVideo();
    if (!package02Interactive || !video.isReady("rewardedVideo")) return;
    // The video ends later, so the callback holds a Ref and checks it before use. Coins and
    // cool-down wait for HandleShowResult.
    Ref<GUI_Store> self(this);
    video.show("rewardedVideo", [self](ShowResult result) {
        if (self) self->HandleShowResult(result);
    });
}

void GUI_Store::HandleShowResult(ShowResult result) {
    switch (result) {
        case ShowResult::Finished: {
            log::info("The ad was successfully shown.");
            // Only a finished video starts the cool-down; after a skip or failure the package can
            // be tried again at once.
            package02Interactive = false;
            keys::Coins.add(350);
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

std::vector<GUI_Store::Labels> GUI_Store::everyDialog() const {
    // This store's own labels come first, then the extra dialogs.
    std::vector<Labels> all{{playerCoins, package01Timer, package02Timer}};
    all.insert(all.end(), alsoShownIn.begin(), alsoShownIn.end());
    return all;
}

void GUI_Store::update() {
    const std::vector<Labels> dialogs = everyDialog();
    const std::string coins = std::to_string(keys::Coins.get());
    for (const Labels& d : dialogs) {
        if (d.playerCoins) d.playerCoins->text = coins;
        if (d.package01Timer) d.package01Timer->text = countdownText(timer01);
        if (d.package02Timer) d.package02Timer->text = countdownText(timer02);
    }
    // One body serves both packages; the member pointer selects which timer label it works on.
    auto coolDown = [&dialogs](bool& interactive, float& timer, Ref<Label> Labels::*label,
                               float length) {
        if (interactive) return;
        auto showLabels = [&](bool on) {
            for (const Labels& d : dialogs)
                if (d.*label) (d.*label)->setEnabled(on);
        };
        showLabels(true);
        if (timer >= 0) timer -= Time::deltaTime();
        // On expiry the timer is refilled before the package reopens, so the next purchase starts
        // from the full length.
        if (timer <= 0) {
            showLabels(false);
            timer = length;
            interactive = true;
        }
    };
    coolDown(package01Interactive, timer01, &Labels::package01Timer, kPackage01CoolDown);
    coolDown(package02Interactive, timer02, &Labels::package02Timer, kPackage02CoolDown);
}

}  // namespace hs
