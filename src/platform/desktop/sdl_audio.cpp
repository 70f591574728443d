/*
 * Plays the synthesised clips through one SDL device, whose own thread pulls mixed samples from
 * mixer_ through the callback. The main thread starts, steers and stops voices, taking DeviceLock
 * around those mixer calls. playing_ ties a source to its current voice, while effects_ holds
 * voices that nobody steers after the start. update() has to keep running, since it is what clears
 * finished voices out of both.
 */
#include "platform/desktop/sdl_audio.hpp"

#include <SDL.h>

#include "platform/log.hpp"

namespace hs {

namespace {
void callback(void* user, Uint8* stream, int bytes) {
    // SDL counts bytes and the mixer stereo frames: 8192 bytes at 8 bytes a frame make 1024
    // frames.
    static_cast<Mixer*>(user)->mix(reinterpret_cast<float*>(stream),
                                   bytes / static_cast<int>(2 * sizeof(float)));
}

// Holds the device lock, so the audio thread sees voice changes whole.
struct DeviceLock {
    explicit DeviceLock(unsigned d) : device(d) { SDL_LockAudioDevice(device); }
    ~DeviceLock() { SDL_UnlockAudioDevice(device); }
    unsigned device;
};
}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::info(std::string("No sound: ") + SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlAudio> a(new SdlAudio);
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = callback;
    want.userdata = &a->mixer_;
    // The last 0 allows no changes to the format, so SDL converts for the hardware and the mixer
    // can count on stereo floats at kSampleRate.
    a->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!a->device_) {
        log::info(std::string("No sound: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    a->clips_ = synthesiseClips();
    a->mixer_.setPaused(Audio::paused());
    // SDL opens a device paused, so the callback first runs here, once the clips and the pause
    // state are in place.
    SDL_PauseAudioDevice(a->device_, 0);
    return a;
}

SdlAudio::~SdlAudio() {
    // Closing ends the callback before mixer_, which it points into, is destroyed after this body.
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<const SoundClip> SdlAudio::find(const std::string& clipName) {
    auto it = clips_.find(clipName);
    if (it != clips_.end()) return it->second;
    log::errorOnce("audio:" + clipName, "No sound for audio clip \"" + clipName + "\"");
    return nullptr;
}

void SdlAudio::sourceStarted(AudioSource& source) {
    auto clip = find(source.clip);
    if (!clip) return;
    DeviceLock lock(device_);
    // Restarting a source replaces its voice; otherwise the old one would play on with nothing
    // tracking it.
    if (auto it = playing_.find(&source); it != playing_.end()) mixer_.stop(it->second.voice);
    // An inaudible source still gets a voice, at gain 0, so update() can raise it partway through
    // the clip.
    float gain = source.audible() ? source.volume : 0;
    playing_[&source] = {Ref<AudioSource>(source), mixer_.start(clip, gain, source.loop)};
}

void SdlAudio::sourceStopped(AudioSource& source) {
    auto it = playing_.find(&source);
    if (it == playing_.end()) return;
    DeviceLock lock(device_);
    mixer_.stop(it->second.voice);
    playing_.erase(it);
}

void SdlAudio::pauseChanged(bool paused) {
    DeviceLock lock(device_);
    mixer_.setPaused(paused);
}

void SdlAudio::update() {
    DeviceLock lock(device_);
    for (auto it = playing_.begin(); it != playing_.end();) {
        AudioSource* s = it->second.source.get();
        // The map key is only compared; the Ref tells whether there is still a source to read.
        if (!s || mixer_.finished(it->second.voice)) {
            mixer_.stop(it->second.voice);
            it = playing_.erase(it);
            continue;
        }
        // A paused source keeps its place; the engine-wide pause is the mixer's own.
        mixer_.setVoicePaused(it->second.voice, !s->isPlaying());
        mixer_.setGain(it->second.voice, s->isActiveAndEnabled() ? s->volume : 0);
        ++it;
    }
    std::erase_if(effects_, [&](Mixer::VoiceId v) {
        if (!mixer_.finished(v)) return false;
        mixer_.stop(v);
        return true;
    });
}

void SdlAudio::playEffect(const std::string& clipName, float gain) {
    if (Audio::paused()) return;
    auto clip = find(clipName);
    if (!clip) return;
    DeviceLock lock(device_);
    effects_.push_back(mixer_.start(clip, gain, false));
}

}  // namespace hs
