/*
 * Hides the effect at start and runs a timed sequence per accepted press; splashFlag covers the
 * whole wait, so no overlapping sequence can hide the effect early.
 */
#include "characters/splash_toggle.hpp"

#include "platform/input.hpp"

namespace hs {

void SplashToggle::start() {
    show(false);
}

void SplashToggle::update() {
    if (Input::getButtonDown(button_) && splashFlag == 0) startSequence(TriggerSplash());
}

Sequence SplashToggle::TriggerSplash() {
    splashFlag = 1;
    show(true);
    co_await WaitForSeconds{seconds_};
    show(false);
    splashFlag = 0;
}

void SplashToggle::show(bool on) {
    if (GameObject* e = effect()) e->setActive(on);
}

}  // namespace hs
