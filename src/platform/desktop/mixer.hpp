#pragma once
// Mixes playing clips into stereo frames. Pure logic: the SDL audio backend calls mix() from
// its audio thread while holding the device lock and changes voices only under that lock.
#include <map>
#include <memory>

#include "platform/desktop/sound_synth.hpp"

namespace hs {

class Mixer {
public:
    using VoiceId = int;

    VoiceId start(std::shared_ptr<const SoundClip> clip, float gain, bool loop);
    void stop(VoiceId id) { voices_.erase(id); }
    void setGain(VoiceId id, float gain);
    // One paused voice is silent and keeps its place, like the whole mixer when paused.
    void setVoicePaused(VoiceId id, bool paused);
    // A one-shot voice that has played to its end (or an unknown id).
    bool finished(VoiceId id) const;
    // Paused voices keep their place and are silent; resuming continues where they were.
    void setPaused(bool paused) { paused_ = paused; }
    std::size_t voiceCount() const { return voices_.size(); }

    // Writes `frames` interleaved stereo frames (replacing what was there).
    void mix(float* stereo, int frames);

private:
    struct Voice {
        std::shared_ptr<const SoundClip> clip;
        std::size_t position = 0;
        float gain = 1;
        bool loop = false;
        bool done = false;
        bool paused = false;
    };
    std::map<VoiceId, Voice> voices_;
    VoiceId next_ = 1;
    bool paused_ = false;
};

}  // namespace hs
