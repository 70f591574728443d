#pragma once
// The coin store: package 1 pays 100 coins and shows an interstitial, package 2 pays 350
// after a rewarded video watched to its end; each then cools down (7 s and 15 s). One store
// lies behind every dialog that shows it, so each package has one cool-down.
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/services/ad_network.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class GUI_Store : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    static constexpr float kPackage01CoolDown = 7;
    static constexpr float kPackage02CoolDown = 15;

    Ref<Label> playerCoins;
    Ref<Label> package01Timer;
    Ref<Label> package02Timer;
    // The same labels in the other dialogs that show this store.
    struct Labels {
        Ref<Label> playerCoins, package01Timer, package02Timer;
    };
    std::vector<Labels> alsoShownIn;
    float timer01 = kPackage01CoolDown;
    float timer02 = kPackage02CoolDown;
    bool package01Interactive = true;
    bool package02Interactive = true;

    // "00:07": the seconds left to the nearest whole second, two digits.
    static std::string countdownText(float seconds);

    GUI_Store();
    void update() override;

    void PurhasePackage01();
    void PurchasePackage02();
    void HandleShowResult(ShowResult result);

private:
    std::vector<Labels> everyDialog() const;
};

}  // namespace hs
