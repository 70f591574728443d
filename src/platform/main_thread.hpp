#pragma once
// Worker threads (web requests, database, sign-in) hand their completions to the main thread
// here; the engine drains the queue once per frame, so game code never needs a lock.
#include <functional>
#include <mutex>
#include <vector>

namespace hs {

class MainThreadQueue {
public:
    static void post(std::function<void()> task);
    // Runs every task posted so far, in order; tasks posted meanwhile wait for the next drain.
    static void drain();
    static std::size_t pending();
};

}  // namespace hs
