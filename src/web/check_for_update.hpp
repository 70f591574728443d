#pragma once
// The update prompt of the main menu: counts menu starts and, at the first of an app run and
// every third after it, offers an update to a player with an identity when the version manager
// knows of a newer published version.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/ui/screen_fields.hpp"
#include "platform/ui/slide_panel.hpp"

namespace hs {

class CheckForUpdate : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    Ref<SlidePanel> VersionUpdatePanel;
    std::string storeLink;  // the game's page in the app store
    static inline Ref<CheckForUpdate> Ins;

    CheckForUpdate();
    void awake() override;
    void start() override;
    void onApplicationQuit() override;

    // Schedules CheckVersion from the menu-start counter; also run by the name entry.
    void startStep();
    void CheckVersion();
    void CheckVersionYes();
    void CheckVersionLater();
};

}  // namespace hs
