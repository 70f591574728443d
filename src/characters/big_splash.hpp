#pragma once
// The big splash effect on "Fire1", shown for 3.5 seconds.
#include "characters/splash_toggle.hpp"

namespace hs {

class Big_Splash : public SplashToggle {
public:
    Ref<GameObject> BigSplash;

    Big_Splash() : SplashToggle("Fire1", 3.5f) {}

protected:
    GameObject* effect() const override { return BigSplash.get(); }
};

}  // namespace hs
