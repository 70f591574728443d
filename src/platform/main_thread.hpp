#pragma once
// Worker threads (web requests, database, sign-in) hand their completions to the main thread
// here; the engine drains the queue once per frame, so game code never needs a lock.
#include <functional>
#include <memory>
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

// Lets an object post work about itself that is dropped once the object is gone: completions
// of worker threads often arrive after their client was destroyed.
class MainThreadGuard {
public:
    MainThreadGuard() = default;
    MainThreadGuard(const MainThreadGuard&) = delete;
    MainThreadGuard& operator=(const MainThreadGuard&) = delete;

    // The handler, made to do nothing once the object is gone.
    template <class F>
    auto wrap(F f) const {
        return [alive = std::weak_ptr<char>(alive_), f = std::move(f)](auto&&... args) mutable {
            if (alive.lock()) f(std::forward<decltype(args)>(args)...);
        };
    }
    void post(std::function<void()> task) const { MainThreadQueue::post(wrap(std::move(task))); }

private:
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace hs
