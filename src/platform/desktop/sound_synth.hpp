#pragma once
// The game's sounds, made at start-up: background music (a seamless loop), footsteps, boo,
// win, lose, splash and a button click. Mono floats at kSampleRate.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hs {

inline constexpr int kSampleRate = 44100;

struct SoundClip {
    std::vector<float> samples;
};

using ClipLibrary = std::map<std::string, std::shared_ptr<const SoundClip>, std::less<>>;

// Keyed "music", "footstep", "boo", "win", "lose", "splash", "click".
ClipLibrary synthesiseClips();

// The library sound an AudioSource's clip name stands for: the name itself, or the sound a
// descriptive name points at ("BackgroundMusic" -> "music", "Footsteps" -> "footstep",
// "ButtonClick" -> "click"); empty when nothing fits.
std::string clipFor(std::string_view clipName);

}  // namespace hs
