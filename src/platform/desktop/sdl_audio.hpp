#pragma once
// The desktop's AudioBackend: SDL2 audio playing the synthesised clips. Sources are read on
// the main thread once a frame (update()), so the audio thread never touches game objects.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.hpp"
#include "platform/desktop/mixer.hpp"
#include "platform/math.hpp"

namespace hs {

class SdlAudio final : public AudioBackend {
public:
    // Null (and a logged reason) when no audio device can be opened; the game then runs silent.
    static std::unique_ptr<SdlAudio> open();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void sourceStarted(AudioSource& source) override;
    void sourceStopped(AudioSource& source) override;
    void pauseChanged(bool paused) override;

    // Follows every source's volume, pause and switching off; drops voices that ended.
    void update();
    // Sounds the backend plays by itself: button clicks and footsteps of moving figures.
    void playEffect(const std::string& clip, float gain);

private:
    SdlAudio() = default;
    struct Playing {
        Ref<AudioSource> source;
        Mixer::VoiceId voice;
    };
    std::shared_ptr<const SoundClip> find(const std::string& clipName);

    unsigned device_ = 0;
    ClipLibrary clips_;
    Mixer mixer_;
    std::map<const AudioSource*, Playing> playing_;
    std::vector<Mixer::VoiceId> effects_;
};

}  // namespace hs
