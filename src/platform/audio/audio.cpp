/*
 * Holds one process-wide backend and pause flag. play, stop and setPaused change the state first
 * and then tell the backend, so its callback sees the new state.
 */
#include "platform/audio/audio.hpp"

namespace hs {

namespace {
AudioBackend gNullBackend;
AudioBackend* gBackend = &gNullBackend;
bool gPaused = false;
}  // namespace

void Audio::setPaused(bool paused) {
    if (gPaused == paused) return;
    gPaused = paused;
    gBackend->pauseChanged(paused);
}

bool Audio::paused() {
    return gPaused;
}
void Audio::setBackend(AudioBackend* backend) {
    gBackend = backend ? backend : &gNullBackend;
}
AudioBackend& Audio::backend() {
    return *gBackend;
}

void AudioSource::play() {
    playing_ = true;
    paused_ = false;
    Audio::backend().sourceStarted(*this);
}

void AudioSource::pause() {
    // The backend gets no call for this; isPlaying and audible show it.
    paused_ = true;
}
void AudioSource::unPause() {
    paused_ = false;
}

void AudioSource::stop() {
    // A paused source still counts as playing here, so stopping it does notify the backend.
    if (!playing_) return;
    playing_ = false;
    paused_ = false;
    Audio::backend().sourceStopped(*this);
}

void AudioSource::awake() {
    if (playOnAwake) play();
}

void AudioSource::onDisable() {
    stop();
}

}  // namespace hs
