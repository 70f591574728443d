#include "app/replay_player.hpp"

#include <algorithm>
#include <thread>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/ui/ui_query.hpp"

namespace hs {

void ReplayPlayer::startClock(Engine& engine) const {
    engine.time() = tape_.start;
}

void ReplayPlayer::beginMatch() {
    Random::seed(tape_.seed);
    Input::setReplaying(true);
    Input::restore(tape_.held);
}

long long ReplayPlayer::frame() const {
    return Time::frameCount() - tape_.start.frameCount;
}

void ReplayPlayer::rewind() {
    next_ = nextTime_ = 0;
}

void ReplayPlayer::pace(int speed) {
    const auto now = std::chrono::steady_clock::now();
    const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(frameSeconds_ / std::max(1, speed)));
    // Far behind (a stall, a slow machine at 4x): catch up from now rather than racing.
    if (due_ + std::chrono::milliseconds(250) < now) due_ = now;
    due_ += frame;
    std::this_thread::sleep_until(due_);
}

bool ReplayPlayer::beforeFrame(Engine& engine, ManualClock& clock, bool decided) {
    const long long upcoming = engine.time().frameCount - tape_.start.frameCount + 1;
    if (upcoming > tape_.endFrame) {
        if (!decided) return false;
        clock.advance(frameSeconds_);
        return true;
    }
    for (; nextTime_ < tape_.frameTimes.size() && tape_.frameTimes[nextTime_].frame <= upcoming;
         ++nextTime_)
        frameSeconds_ = tape_.frameTimes[nextTime_].seconds;
    clock.advance(frameSeconds_);
    feed(upcoming, false);
    return true;
}

void ReplayPlayer::feedInside() {
    feed(frame(), true);
}

void ReplayPlayer::feed(long long frame, bool inFrame) {
    // Input the match did not take where it was recorded (it went another way) is fed late
    // rather than holding up the rest.
    auto due = [&](const ReplayFile::Entry& e) {
        return e.frame < frame || (e.frame == frame && e.inFrame == inFrame);
    };
    Input::ReplayFeed feeding;
    for (; next_ < tape_.entries.size() && due(tape_.entries[next_]); ++next_) {
        const InputEvent& e = tape_.entries[next_].event;
        switch (e.kind) {
            case InputEvent::Kind::Key:
                Input::setKey(e.name, e.held);
                break;
            case InputEvent::Kind::TapKey:
                Input::tapKey(e.name);
                break;
            case InputEvent::Kind::Button:
                Input::setButton(e.name, e.held);
                break;
            case InputEvent::Kind::Stick:
                Input::setJoystickSteps(e.name, e.h, e.v);
                break;
            case InputEvent::Kind::Press:
                if (!pressHandler(e.name).pressed)
                    log::error("Replay: " + e.name + " could not be pressed again");
                break;
        }
    }
}

}  // namespace hs
