#pragma once
// The heartbeat of a match's seeking phase: quicker the nearer seeker and hider are, through
// the AudioSource on this object and a heart on screen that beats with it. The hider hears
// it once the seeker is within `hiderRange`; the seeker within `seekerRange`, where its
// distance meter is hidden, and reads beside the heart whether it is getting warmer or
// colder. It tells how near, never where.
#include <string>

#include "platform/behaviour.hpp"

namespace hs {

class Label;
class Picture;

class Heartbeat : public Behaviour {
public:
    float hiderRange = 25;   // metres
    float seekerRange = 60;  // metres
    float slowest = 1.0f;    // seconds between beats at the edge of the range
    float fastest = 0.35f;   // ... with seeker and hider side by side
    float trendEvery = 1;    // seconds between warmer/colder readings
    Ref<GameObject> cue;     // what shows while the heart beats; may be empty
    Ref<Picture> pulse;      // the heart, bright at a beat; may be empty
    Ref<Label> trend;        // "Warmer" or "Colder" for the seeker, "Seeker near" for the
                             // hider; may be empty

    void update() override;

    // The text for a change of distance from `before` to `now` (metres), or empty when the
    // change is too small to tell.
    static std::string trendText(float before, float now);

private:
    double nextBeat_ = 0, nextTrend_ = 0;
    float trendFrom_ = -1;
    void showCue(bool on, bool seeker, float distance);
};

}  // namespace hs
