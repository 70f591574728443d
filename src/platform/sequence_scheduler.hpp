#pragma once
// Runs the delayed sequences of every behaviour. Sequences are only ever destroyed at safe
// points (never while one of them is executing), so a sequence may stop itself, its owner
// or its owner's object.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/sequence.hpp"
#include "platform/time.hpp"

namespace hs {

class SequenceScheduler {
public:
    enum class Phase { Frame, EndOfFrame };

    explicit SequenceScheduler(const TimeState& time);
    ~SequenceScheduler();

    SequenceId start(Behaviour& owner, Sequence sequence);
    void stop(SequenceId id);
    void stopOwnedBy(const Behaviour& owner);
    void stopAll();
    bool running(SequenceId id) const;
    void step(Phase phase);
    std::size_t count() const { return entries_.size(); }

    // A child sequence awaited by the one executing now; returns false when it finished at once.
    bool adoptChild(Sequence::Handle child, Sequence::Handle parent);

    static SequenceScheduler* current();
    long long frameCount() const { return time_.frameCount; }
    double gameTime() const { return time_.time; }
    double realTime() const { return time_.unscaledTime; }
    // The clock of WaitForWallSeconds; without one, the frames' own unscaled time.
    void setWallClock(const Clock* clock) { wall_ = clock; }
    double wallTime() const { return wall_ ? wall_->now() : time_.unscaledTime; }

private:
    struct Entry {
        SequenceId id;
        Sequence::Handle handle;
        const Behaviour* owner;
        bool cancelled = false;
    };
    bool ready(const Wait& wait, Phase phase) const;
    // Resumes one sequence; returns true when it has finished.
    bool resume(Entry& entry);
    Entry* find(Sequence::Handle handle);
    void cancel(Entry& entry);
    void purge();

    const TimeState& time_;
    const Clock* wall_ = nullptr;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<Entry*> executing_;
    SequenceId nextId_ = 1;
};

}  // namespace hs
