#pragma once
// Delayed sequences: C++20 coroutines owned by a behaviour and stepped once per frame.
//
//   Sequence Blink() {
//       co_await WaitForSeconds{2};          // game time: stands still at time scale 0
//       co_await WaitForSecondsRealtime{1};  // real time: goes on at time scale 0
//       co_await WaitForWallSeconds{3};      // the wall clock, also in simulated runs
//       co_await NextFrame{};
//       co_await WaitUntil{[this] { return ready; }};
//       co_await request;                    // any std::shared_ptr<AsyncRequest>
//   }
//   startSequence(Blink());
//
// A sequence ends when its body returns, when it is stopped, when its owner is destroyed, or
// when the owner's object is switched off; its locals are destroyed then, at a safe point.
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace hs {

class Behaviour;

// Something that completes later, on the main thread (a scene load, a web request).
class AsyncRequest {
public:
    virtual ~AsyncRequest() = default;
    bool isDone() const { return done_; }

protected:
    void markDone() { done_ = true; }

private:
    bool done_ = false;
};

// A request that carries a result; resolve() must be called on the main thread (worker
// threads post it through MainThreadQueue).
template <class T>
class AsyncResult : public AsyncRequest {
public:
    void resolve(T value) {
        value_ = std::move(value);
        markDone();
    }
    const T& value() const { return value_; }

private:
    T value_{};
};

struct Wait {
    enum class Kind {
        NextFrame,
        GameTime,
        RealTime,
        WallTime,
        EndOfFrame,
        Condition,
        Request,
        Child
    };
    Kind kind = Kind::NextFrame;
    double until = 0;
    std::function<bool()> condition;
    std::shared_ptr<AsyncRequest> request;
    std::coroutine_handle<> child;
    long long frame = 0;  // frame in which the wait began; nothing resumes in that same frame

    static Wait of(Kind kind) {
        Wait w;
        w.kind = kind;
        return w;
    }
    static Wait untilTime(Kind kind, double until) {
        Wait w = of(kind);
        w.until = until;
        return w;
    }
};

class Sequence {
public:
    struct promise_type {
        Wait wait;
        std::coroutine_handle<promise_type> parent;  // waiting for this one to finish
        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    ~Sequence() {
        if (handle_) handle_.destroy();
    }
    Handle release() { return std::exchange(handle_, {}); }

    // Awaiting a sequence from another runs it as a child: the parent resumes when it ends.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{release()}; }

private:
    Handle handle_;
};

namespace detail {
void suspendOn(Sequence::Handle h, Wait wait);
}

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const { detail::suspendOn(h, Wait{}); }
    void await_resume() const noexcept {}
};

struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

// Seconds of the wall clock, even in a headless run whose frames are simulated faster than
// real time: for waits on the network (a retry, a server's answer), which must not hammer it.
struct WaitForWallSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const {
        detail::suspendOn(h, Wait::of(Wait::Kind::EndOfFrame));
    }
    void await_resume() const noexcept {}
};

// With g++ 12, keep a condition that captures anything but `this` in a named WaitUntil
// (`WaitUntil ready{...}; co_await ready;`): as a temporary inside the co_await expression
// its captures can be destroyed twice.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Sequence::Handle h) const {
        Wait w = Wait::of(Wait::Kind::Condition);
        w.condition = condition;
        detail::suspendOn(h, std::move(w));
    }
    void await_resume() const noexcept {}
};

struct WaitForRequest {
    std::shared_ptr<AsyncRequest> request;
    bool await_ready() const { return !request || request->isDone(); }
    void await_suspend(Sequence::Handle h) const {
        Wait w = Wait::of(Wait::Kind::Request);
        w.request = request;
        detail::suspendOn(h, std::move(w));
    }
    void await_resume() const noexcept {}
};

template <class T>
requires std::is_base_of_v<AsyncRequest, T> WaitForRequest
operator co_await(const std::shared_ptr<T>& request) {
    return WaitForRequest{request};
}

}  // namespace hs
