/*
 * Runs two timers side by side: a sequence that requests the ad after one second, and a frame
 * countdown that starts the load, about two seconds later with the default of 3.
 */
#include "frontend/gui_loading_screen.hpp"

#include "ads/ads_manager.hpp"
#include "platform/engine.hpp"
#include "platform/time.hpp"

namespace hs {

void GUI_LoadingScreen::start() {
    startSequence(ShowAD());
}

Sequence GUI_LoadingScreen::ShowAD() {
    co_await WaitForSeconds{1};
    if (AdsManager::Instance) AdsManager::Instance->ShowAdmobInter();
}

void GUI_LoadingScreen::update() {
    if (loadingTimer >= 0) loadingTimer -= Time::deltaTime();
    // One load: asking again every frame would restart it.
    if (loadingTimer <= 0 && !loading_) {
        loading_ = true;
        SceneManager::loadScene(levelToLoad);
    }
}

}  // namespace hs
