#include "web/check_for_update.hpp"

#include "frontend/panels.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/services.hpp"
#include "web/version_manager.hpp"
#include "web/web_settings.hpp"

namespace hs {

namespace {
constexpr const char* kCounter = "Notification_Counter";
}

CheckForUpdate::CheckForUpdate() : storeLink(webSettings().storeLink) {}

void CheckForUpdate::awake() {
    handler("CheckVersion", &CheckForUpdate::CheckVersion);
    handler("CheckVersionYes", &CheckForUpdate::CheckVersionYes);
    handler("CheckVersionLater", &CheckForUpdate::CheckVersionLater);
    Ins = this;
    SavedState& saved = SavedState::current();
    saved.setInt(kCounter, saved.getInt(kCounter) + 1);
}

void CheckForUpdate::start() {
    startStep();
}

void CheckForUpdate::startStep() {
    SavedState& saved = SavedState::current();
    if (saved.getInt(kCounter) == 1) invoke("CheckVersion", 1);
    if (saved.getInt(kCounter) == 4) {
        invoke("CheckVersion", 1);
        saved.setInt(kCounter, 1);
    }
}

void CheckForUpdate::onApplicationQuit() {
    SavedState::current().setInt(kCounter, 0);
}

void CheckForUpdate::CheckVersion() {
    SavedState& saved = SavedState::current();
    if (saved.getInt("LoginFB") <= 0 && saved.getInt("Avatar") < 1) return;
    VersionManager& versions = VersionManager::Instance();
    if (versions.HasReliableInfo() && versions.UpdateAvailable()) showPanel(VersionUpdatePanel);
}

void CheckForUpdate::CheckVersionYes() {
    hidePanel(VersionUpdatePanel);
    Services::device().openUrl(storeLink);
}

void CheckForUpdate::CheckVersionLater() {
    hidePanel(VersionUpdatePanel);
}

}  // namespace hs
