#pragma once
// Pauses the background music while the settings' sound or music switch is off.
#include "platform/audio/audio.hpp"
#include "platform/behaviour.hpp"

namespace hs {

class AudioController : public Behaviour {
public:
    Ref<AudioSource> source;

    void awake() override;
    void update() override;
};

}  // namespace hs
