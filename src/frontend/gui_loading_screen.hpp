#pragma once
// A timed screen: asks for an interstitial a second after it starts and loads the scene with
// build index `levelToLoad` when its timer runs out.
#include "platform/behaviour.hpp"

namespace hs {

class GUI_LoadingScreen : public Behaviour {
public:
    static inline int levelToLoad = 0;
    float loadingTimer = 3;

    void start() override;
    void update() override;

private:
    Sequence ShowAD();
    bool loading_ = false;
};

}  // namespace hs
