#include "web/check_for_update.hpp"

#include "frontend/panels.hpp"
#include "match/saved_keys.hpp"
#include "platform/services/services.hpp"
#include "web/version_manager.hpp"
#include "web/web_settings.hpp"

namespace hs {

const ScreenFields& CheckForUpdate::screenFields() {
    static const ScreenFields fields = ScreenFields::declare(
        [](ScreenFields& f) { f("VersionUpdatePanel", &CheckForUpdate::VersionUpdatePanel); });
    return fields;
}

namespace {}

CheckForUpdate::CheckForUpdate() : storeLink(webSettings().storeLink) {
    handler("CheckVersion", &CheckForUpdate::CheckVersion);
    handler("CheckVersionYes", &CheckForUpdate::CheckVersionYes);
    handler("CheckVersionLater", &CheckForUpdate::CheckVersionLater);
}

void CheckForUpdate::awake() {
    Ins = this;
    keys::Notification_Counter.set(keys::Notification_Counter.get() + 1);
}

void CheckForUpdate::start() {
    startStep();
}

// Counts 1 and 4 schedule a check, 2 and 3 do not. Going back to 1 after the fourth makes the
// following checks come every third start.
void CheckForUpdate::startStep() {
    if (keys::Notification_Counter.get() == 1) invoke("CheckVersion", 1);
    if (keys::Notification_Counter.get() == 4) {
        invoke("CheckVersion", 1);
        keys::Notification_Counter.set(1);
    }
}

void CheckForUpdate::onApplicationQuit() {
    // Makes the first awake() of the next run count as 1 and so check again.
    keys::Notification_Counter.set(0);
}

void CheckForUpdate::CheckVersion() {
    // Stays quiet until the player has either logged in or has an Avatar value of at least 1.
    if (keys::LoginFB.get() <= 0 && keys::Avatar.get() < 1) return;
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
