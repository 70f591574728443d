#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.hpp"
#include "platform/main_thread.hpp"

namespace hs {
namespace {

using test::EngineFixture;

// Counts per-frame steps and notes when each kind of wait resumed.
class Waiter : public Behaviour {
public:
    int updates = 0, fixedSteps = 0;
    double gameWaitDoneAt = -1, realWaitDoneAt = -1, wallWaitDoneAt = -1;
    std::vector<std::string> log;
    bool flag = false;

    void update() override { ++updates; }
    void fixedUpdate() override { ++fixedSteps; }
    Sequence gameWait(float s) {
        co_await WaitForSeconds{s};
        gameWaitDoneAt = Time::unscaledTime();
    }
    Sequence realWait(float s) {
        co_await WaitForSecondsRealtime{s};
        realWaitDoneAt = Time::unscaledTime();
    }
    Sequence wallWait(float s) {
        co_await WaitForWallSeconds{s};
        wallWaitDoneAt = Time::unscaledTime();
    }
    Sequence steps() {
        log.push_back("begin");
        co_await NextFrame{};
        log.push_back("next:" + std::to_string(Time::frameCount()));
        co_await WaitUntil{[this] { return flag; }};
        log.push_back("flag");
        co_await child();
        log.push_back("after-child");
        co_await WaitForEndOfFrame{};
        log.push_back("end-of-frame");
    }
    Sequence child() {
        log.push_back("child");
        co_await NextFrame{};
        log.push_back("child-done");
    }
    Sequence forever() {
        struct Guard {
            std::vector<std::string>& log;
            ~Guard() { log.push_back("locals-destroyed"); }
        } guard{log};
        for (;;) co_await NextFrame{};
    }
    void Ping() { log.push_back("ping"); }
};

class Sequences : public ::testing::Test, public EngineFixture {
protected:
    Waiter* w = nullptr;
    void SetUp() override {
        open([&](Scene& s) { w = &s.create("w").addComponent<Waiter>(); });
    }
};

TEST_F(Sequences, TimeScaleZeroStopsGameTimeButNotFramesOrRealTime) {
    w->startSequence(w->gameWait(0.5f));
    w->startSequence(w->realWait(0.5f));
    Time::setTimeScale(0);
    frames(60);
    EXPECT_EQ(w->updates, 60);
    EXPECT_EQ(w->fixedSteps, 0);
    EXPECT_EQ(w->gameWaitDoneAt, -1);
    EXPECT_NEAR(w->realWaitDoneAt, 0.5, 1.0 / 60 + 1e-6);
    EXPECT_EQ(Time::time(), 0);
    // The frozen first second used up none of the 0.5 s game wait, so it resumes at 1.0 + 0.5 =
    // 1.5 s.
    Time::setTimeScale(1);
    frames(60);
    EXPECT_NEAR(w->gameWaitDoneAt, 1.5, 1.0 / 60 + 1e-6);
    EXPECT_EQ(w->fixedSteps, 50);  // 1 s of game time in 0.02 s steps
}

TEST_F(Sequences, WallWaitsFollowTheWallClockHoweverFastFramesAreSimulated) {
    ManualClock wall;
    engine.sequences().setWallClock(&wall);
    w->startSequence(w->wallWait(3.0f));
    w->startSequence(w->realWait(3.0f));
    frames(600);  // 10 simulated seconds in no wall time at all
    EXPECT_NEAR(w->realWaitDoneAt, 3.0, 1.0 / 60 + 1e-6);
    EXPECT_EQ(w->wallWaitDoneAt, -1);
    wall.advance(2.9);
    frames(1);
    EXPECT_EQ(w->wallWaitDoneAt, -1);
    wall.advance(0.2);
    frames(1);
    EXPECT_NEAR(w->wallWaitDoneAt, 602.0 / 60, 1e-6) << "on the first frame after 3 wall seconds";
    engine.sequences().setWallClock(nullptr);
}

TEST_F(Sequences, HalfSpeedHalvesPhysicsStepsAndStretchesGameWaits) {
    w->startSequence(w->gameWait(1.0f));
    Time::setTimeScale(0.5f);
    // 120 frames are 2 s of real time but 1 s of game time, hence 1 / 0.02 = 50 fixed steps and a
    // wait ending at 2.0 s.
    frames(120);
    EXPECT_EQ(w->fixedSteps, 50);
    EXPECT_NEAR(w->gameWaitDoneAt, 2.0, 1.0 / 60 + 1e-6);
}

TEST_F(Sequences, WaitsResumeInOrderAndChildrenRunInsideTheirParent) {
    w->startSequence(w->steps());
    EXPECT_EQ(w->log, (std::vector<std::string>{"begin"}));  // runs at once until its first wait
    frames(1);
    EXPECT_EQ(w->log.back(), "next:1");
    frames(3);
    EXPECT_EQ(w->log.back(), "next:1");
    // The next frame sees the flag and runs straight on into child(), which stops at its own
    // NextFrame, so "child" is the last entry.
    w->flag = true;
    frames(1);
    EXPECT_EQ(w->log.back(), "child");
    frames(1);
    // child ends, the parent continues, then waits for the end of that same frame
    EXPECT_EQ(w->log, (std::vector<std::string>{"begin", "next:1", "flag", "child", "child-done",
                                                "after-child", "end-of-frame"}));
}

TEST_F(Sequences, EndWithTheirOwnerAndWhenTheObjectIsSwitchedOff) {
    auto& other = w->gameObject().scene().create("o").addComponent<Waiter>();
    w->startSequence(w->forever());
    other.startSequence(other.forever());
    frames(2);
    w->gameObject().setActive(false);  // switched off: its sequences end
    EXPECT_EQ(w->log, (std::vector<std::string>{"locals-destroyed"}));
    EXPECT_EQ(engine.sequences().count(), 1u);
    other.setEnabled(false);  // switching the behaviour off alone keeps them
    frames(1);
    EXPECT_EQ(engine.sequences().count(), 1u);
    destroy(other.gameObject());
    frames(1);
    EXPECT_EQ(engine.sequences().count(), 0u);
    // A switched-off object cannot start one.
    EXPECT_EQ(w->startSequence(w->forever()), 0);
}

TEST_F(Sequences, StoppedSequenceNeverResumes) {
    SequenceId id = w->startSequence(w->steps());
    w->stopSequence(id);
    w->flag = true;
    frames(5);
    EXPECT_EQ(w->log, (std::vector<std::string>{"begin"}));
}

TEST_F(Sequences, NamedDelayedCallRunsAfterGameSecondsAndCanBeCancelled) {
    w->handler("Ping", &Waiter::Ping);
    w->invoke("Ping", 1.0f);
    EXPECT_TRUE(w->isInvoking("Ping"));
    // 59 frames are 0.983 s, short of the delay; two more make 1.017 s, which avoids depending on
    // rounding at exactly 60.
    frames(59);
    EXPECT_TRUE(w->log.empty());
    frames(2);
    EXPECT_EQ(w->log, (std::vector<std::string>{"ping"}));
    EXPECT_FALSE(w->isInvoking("Ping"));
    w->invoke("Ping", 1.0f);
    w->cancelInvoke("Ping");
    frames(120);
    EXPECT_EQ(w->log.size(), 1u);
}

TEST_F(Sequences, WorkerCompletionsArriveOnTheMainThreadAndWakeAwaitingSequences) {
    auto request = std::make_shared<AsyncResult<int>>();
    int seen = 0;
    struct User : Behaviour {
        // The shared pointer is taken by value so the coroutine keeps the result alive while it
        // waits; out is a reference, so the caller's variable must outlast that wait.
        Sequence await(std::shared_ptr<AsyncResult<int>> r, int& out) {
            co_await r;
            out = r->value();
        }
    };
    auto& user = w->gameObject().addComponent<User>();
    user.startSequence(user.await(request, seen));
    std::thread worker([request] { MainThreadQueue::post([request] { request->resolve(42); }); });
    // Joining first makes sure the callback is already queued, so the 0 below shows that posting
    // alone does not run it.
    worker.join();
    EXPECT_EQ(seen, 0);  // nothing runs until the frame drains the queue
    frames(1);
    EXPECT_EQ(seen, 42);
}

}  // namespace
}  // namespace hs
