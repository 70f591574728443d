#pragma once
// The small splash effect on "Fire2", shown for 2.1 seconds.
#include "characters/splash_toggle.hpp"

namespace hs {

class Small_Splash : public SplashToggle {
public:
    Ref<GameObject> SmallSplash;

    Small_Splash() : SplashToggle("Fire2", 2.1f) {}

protected:
    GameObject* effect() const override { return SmallSplash.get(); }
};

}  // namespace hs
