#pragma once
// Audio sources and the engine-wide pause. Sources keep their own play state; a backend
// (the null one headless, SDL audio on the desktop) mixes the sources that are audible.
#include <string>
#include <vector>

#include "platform/object.hpp"

namespace hs {

class AudioSource;

// Mixes the sources. The null backend is silent; tests and headless runs use it.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void sourceStarted(AudioSource& /*source*/) {}
    virtual void sourceStopped(AudioSource& /*source*/) {}
    virtual void pauseChanged(bool /*paused*/) {}
};

class Audio {
public:
    // Every source falls silent while paused and resumes where it was.
    static void setPaused(bool paused);
    static bool paused();
    static void setBackend(AudioBackend* backend);  // nullptr: the null backend
    static AudioBackend& backend();
};

class AudioSource : public Component {
public:
    std::string clip;  // name of a sound the backend knows
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;

    void play();
    void pause();
    void unPause();
    void stop();
    bool isPlaying() const { return playing_ && !paused_; }
    // Audible now: playing, not paused itself, and the engine-wide pause is off.
    bool audible() const { return isPlaying() && !Audio::paused() && isActiveAndEnabled(); }

    void awake() override;
    void onDisable() override;

private:
    bool playing_ = false;
    bool paused_ = false;
};

}  // namespace hs
