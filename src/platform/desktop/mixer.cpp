/*
 * Keeps a set of playing voices and adds them up into interleaved stereo, the same sample going to
 * left and right. Each voice carries its own read position, which mix() moves on by one sample a
 * frame. Finished voices stay in the map until stop() removes them.
 */
#include "platform/desktop/mixer.hpp"

#include <algorithm>
#include <cmath>

namespace hs {

Mixer::VoiceId Mixer::start(std::shared_ptr<const SoundClip> clip, float gain, bool loop) {
    VoiceId id = next_++;
    Voice v;
    v.clip = std::move(clip);
    v.gain = gain;
    v.loop = loop;
    // A missing or empty clip starts out done, so mix() does not dereference it or try to loop
    // over no samples.
    v.done = !v.clip || v.clip->samples.empty();
    voices_[id] = std::move(v);
    return id;
}

void Mixer::setGain(VoiceId id, float gain) {
    if (auto it = voices_.find(id); it != voices_.end()) it->second.gain = gain;
}

void Mixer::setVoicePaused(VoiceId id, bool paused) {
    if (auto it = voices_.find(id); it != voices_.end()) it->second.paused = paused;
}

bool Mixer::finished(VoiceId id) const {
    auto it = voices_.find(id);
    return it == voices_.end() || it->second.done;
}

// A sum of 1.0 leaves as 0.8 + 0.2 * tanh(1), about 0.95.
void Mixer::mix(float* out, int frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    if (paused_) return;
    for (auto& [id, v] : voices_) {
        if (v.done || v.paused) continue;
        const auto& s = v.clip->samples;
        for (int f = 0; f < frames; ++f) {
            if (v.position >= s.size()) {
                if (!v.loop) {
                    v.done = true;
                    break;
                }
                v.position = 0;
            }
            float x = s[v.position++] * v.gain;
            out[2 * f] += x;
            out[2 * f + 1] += x;
        }
    }
    // Several loud sounds at once bend softly instead of clipping.
    for (int i = 0; i < 2 * frames; ++i)
        if (std::fabs(out[i]) > 0.8f)
            out[i] = std::copysign(0.8f + 0.2f * std::tanh((std::fabs(out[i]) - 0.8f) * 5), out[i]);
}

}  // namespace hs
