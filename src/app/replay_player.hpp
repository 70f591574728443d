#pragma once
// Plays a recorded match back: the run starts from the recorded clock and saved progress, the
// match's scene reseeds the random source as the recording did, and every input is fed again
// where it was fed the first time: those fed between frames by the run's loop, those fed
// inside a frame by a ReplayFeeder standing where the bot stood.
#include <chrono>
#include <cstddef>

#include "app/replay_file.hpp"
#include "platform/behaviour.hpp"

namespace hs {

class Engine;
class ManualClock;

class ReplayPlayer {
public:
    explicit ReplayPlayer(ReplayFile tape) : tape_(std::move(tape)) {}

    const ReplayFile& tape() const { return tape_; }
    // Before the match's scene opens: the recorded clock.
    void startClock(Engine& engine) const;
    // In the match scene's build: the seed and the held input the recording began with.
    void beginMatch();
    // Before each frame: advances `clock` by the recorded frame time, feeds what was fed
    // between frames. False once the recording is over and the match has not been decided;
    // after a decided match's end frames go on at the last frame time, with nothing fed.
    bool beforeFrame(Engine& engine, ManualClock& clock, bool decided);
    // Back to the recording's first frame.
    void rewind();
    // In a window: waits out the frame's recorded time, divided by `speed`.
    void pace(int speed);
    // Inside a frame, from the feeder.
    void feedInside();

private:
    long long frame() const;  // of the match, counted from its first
    void feed(long long frame, bool inFrame);

    ReplayFile tape_;
    std::size_t next_ = 0;      // the next entry to feed
    std::size_t nextTime_ = 0;  // the next frame-time change
    float frameSeconds_ = 1.0f / 60;
    std::chrono::steady_clock::time_point due_{};
};

class ReplayFeeder : public Behaviour {
public:
    ReplayPlayer* player = nullptr;
    void update() override {
        if (player) player->feedInside();
    }
};

}  // namespace hs
