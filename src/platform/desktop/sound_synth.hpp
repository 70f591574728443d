#pragma once
// The built-in sounds, made at start-up: music for the menu and each world and the worlds'
// ambience (seamless loops), a heartbeat, footsteps, a low "boo" voice, a rising fanfare, a falling
// lament, a catch's stinger, a splash and a button click. Mono floats at kSampleRate.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hs {

inline constexpr int kSampleRate = 44100;

struct SoundClip {
    std::vector<float> samples;
};

using ClipLibrary = std::map<std::string, std::shared_ptr<const SoundClip>, std::less<>>;

// Keyed "music", "music_jungle", "music_island", "ambience_jungle", "ambience_island",
// "heartbeat", "footstep", "boo", "fanfare", "lament", "stinger", "splash", "click": the names
// that AudioSource clips, buttons and renderers' sounds use.
ClipLibrary synthesiseClips();

}  // namespace hs
