#pragma once
// Frame time, real time and the time scale, read by game code through the static Time facade.
#include <chrono>

namespace hs {

// Where the engine reads the current real time from. Headless runs and tests use the
// manual clock so that they are deterministic and run faster than real time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;  // seconds
};

class SteadyClock final : public Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

class ManualClock final : public Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 0;
};

struct TimeState {
    double time = 0;          // game time since start; stands still at time scale 0
    double unscaledTime = 0;  // real time since start
    double fixedTime = 0;     // game time of the current or last physics step
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // a stalled frame never runs more than this
    long long frameCount = 0;
    bool inFixedStep = false;
    double accumulator = 0;
};

// The running engine's time, as game code sees it.
struct Time {
    // Inside fixedUpdate this is the physics step, elsewhere the scaled frame time.
    static float deltaTime();
    static float unscaledDeltaTime();
    static double time();
    static double unscaledTime();
    static double realtimeSinceStartup() { return unscaledTime(); }
    static float timeScale();
    static void setTimeScale(float scale);
    static float fixedDeltaTime();
    static long long frameCount();
};

}  // namespace hs
