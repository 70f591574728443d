#pragma once
// The hider's heartbeat: once the seeker is within `range` metres during the seeking phase,
// a beat plays through the AudioSource on this object, quicker the nearer the seeker comes.
#include "platform/behaviour.hpp"

namespace hs {

class AudioSource;

class Heartbeat : public Behaviour {
public:
    float range = 25;       // metres
    float slowest = 1.0f;   // seconds between beats at the edge of the range
    float fastest = 0.35f;  // ... with the seeker next to the hider

    void update() override;

private:
    double nextBeat_ = 0;
};

}  // namespace hs
