#pragma once
// Per-caller pacing of database requests: each caller has a bucket of `burst` requests that
// refills at `perSecond`; a request over it is not refused but held back until its turn, on a
// timer thread. (The game reads its friends' statuses in a loop that a failed read would end
// for good, and it never repeats a failed write.) The timer thread also runs periodic jobs.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hs::server {

struct PaceLimit {
    double perSecond = 20;
    double burst = 40;
};

class CallerPacer {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { Read, Write };

    CallerPacer(PaceLimit reads, PaceLimit writes);
    ~CallerPacer();
    CallerPacer(const CallerPacer&) = delete;
    CallerPacer& operator=(const CallerPacer&) = delete;

    // Runs `job` at once (on this thread) when the caller is within its limit, else later on
    // the timer thread; true when it was held back.
    bool pace(const std::string& caller, Kind kind, std::function<void()> job);
    // Runs `job` on the timer thread after `delay`.
    void after(Clock::duration delay, std::function<void()> job);
    // Runs `job` on the timer thread every `period` until stop().
    void every(Clock::duration period, std::function<void()> job);
    // Ends the timer thread; held jobs still waiting are dropped. Idempotent.
    void stop();

private:
    struct Bucket {
        Clock::time_point readTurn{}, writeTurn{};  // when each bucket would be full again
    };
    // The moment this request may run, taking its place in the caller's bucket.
    Clock::time_point reserve(const std::string& caller, Kind kind, Clock::time_point now);
    void forgetIdle(Clock::time_point now);

    PaceLimit reads_, writes_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    // The timer thread and its event loop (kept out of this header: the whole database
    // service includes it).
    struct Timers;
    std::unique_ptr<Timers> timers_;
};

}  // namespace hs::server
