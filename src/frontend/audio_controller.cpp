/*
 * Polls both switches every frame and applies pause or unpause again, so a settings change needs
 * no notification.
 */
#include "frontend/audio_controller.hpp"

#include "frontend/gui_settings.hpp"

namespace hs {

void AudioController::awake() {
    source = gameObject().getComponent<AudioSource>();
}

void AudioController::update() {
    if (!source) return;
    if (GUI_Settings::volume && GUI_Settings::music)
        source->unPause();
    else
        source->pause();
}

}  // namespace hs
