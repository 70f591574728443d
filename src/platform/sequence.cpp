#include <exception>
#include <string>

#include "platform/log.hpp"
#include "platform/sequence_scheduler.hpp"

namespace hs {

namespace {
SequenceScheduler* gScheduler = nullptr;
}

// Runs inside the coroutine's own catch handler, so the bare throw raises the same exception again
// to sort it by type. Returning normally leads to the final suspend: a failed sequence counts as
// finished and its parent goes on.
void Sequence::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        log::error(std::string("A delayed sequence stopped with an error: ") + e.what());
    } catch (...) {
        log::error("A delayed sequence stopped with an unknown error");
    }
}

bool Sequence::ChildAwaiter::await_suspend(Handle parent) {
    if (auto* s = SequenceScheduler::current()) return s->adoptChild(child, parent);
    // With no scheduler the child is dropped without running, and false lets the parent continue.
    // The awaiter took the frame by release(), so nothing else would destroy it.
    child.destroy();
    return false;
}

namespace detail {
void suspendOn(Sequence::Handle h, Wait wait) {
    if (gScheduler) wait.frame = gScheduler->frameCount();
    h.promise().wait = std::move(wait);
}
}  // namespace detail

void WaitForSeconds::await_suspend(Sequence::Handle h) const {
    double now = gScheduler ? gScheduler->gameTime() : 0;
    detail::suspendOn(h, Wait::untilTime(Wait::Kind::GameTime, now + seconds));
}

void WaitForSecondsRealtime::await_suspend(Sequence::Handle h) const {
    double now = gScheduler ? gScheduler->realTime() : 0;
    detail::suspendOn(h, Wait::untilTime(Wait::Kind::RealTime, now + seconds));
}

void WaitForWallSeconds::await_suspend(Sequence::Handle h) const {
    double now = gScheduler ? gScheduler->wallTime() : 0;
    detail::suspendOn(h, Wait::untilTime(Wait::Kind::WallTime, now + seconds));
}

SequenceScheduler::SequenceScheduler(const TimeState& time) : time_(time) {
    gScheduler = this;
}

SequenceScheduler::~SequenceScheduler() {
    for (auto& e : entries_) e->handle.destroy();
    if (gScheduler == this) gScheduler = nullptr;
}

SequenceScheduler* SequenceScheduler::current() {
    return gScheduler;
}

SequenceId SequenceScheduler::start(Behaviour& owner, Sequence sequence) {
    Sequence::Handle h = sequence.release();
    if (!h) return 0;
    entries_.push_back(std::make_unique<Entry>(Entry{nextId_++, h, &owner}));
    Entry& entry = *entries_.back();
    // Copied now because purge() frees the entry if the body ended without suspending.
    SequenceId id = entry.id;
    resume(entry);
    purge();
    return id;
}

bool SequenceScheduler::adoptChild(Sequence::Handle child, Sequence::Handle parent) {
    const Behaviour* owner = executing_.empty() ? nullptr : executing_.back()->owner;
    child.promise().parent = parent;
    // Set before the child runs: if the child suspends, step() must find Kind::Child here and
    // leave the parent alone.
    parent.promise().wait = Wait::of(Wait::Kind::Child);
    parent.promise().wait.frame = time_.frameCount;
    entries_.push_back(std::make_unique<Entry>(Entry{nextId_++, child, owner}));
    bool finished = resume(*entries_.back());
    return !finished;
}

bool SequenceScheduler::resume(Entry& entry) {
    // A stack, because a running sequence can start or await another, which nests a second
    // resume() in this one.
    executing_.push_back(&entry);
    entry.handle.resume();
    executing_.pop_back();
    if (!entry.handle.done()) return false;
    entry.cancelled = true;  // finished: purge frees it
    Sequence::Handle parent = std::exchange(entry.handle.promise().parent, {});
    if (!parent) return true;
    Entry* p = find(parent);
    bool parentExecuting = std::find(executing_.begin(), executing_.end(), p) != executing_.end();
    // A parent still inside its await (the child ended at once) simply continues.
    if (p && !p->cancelled && !parentExecuting) resume(*p);
    return true;
}

bool SequenceScheduler::ready(const Wait& wait, Phase phase) const {
    if (wait.kind == Wait::Kind::Child) return false;  // resumed by the child's end
    if (wait.kind == Wait::Kind::EndOfFrame)
        return phase == Phase::EndOfFrame && time_.frameCount >= wait.frame;
    if (phase != Phase::Frame || time_.frameCount <= wait.frame) return false;
    switch (wait.kind) {
        case Wait::Kind::NextFrame:
            return true;
        case Wait::Kind::GameTime:
            return time_.time >= wait.until;
        case Wait::Kind::RealTime:
            return time_.unscaledTime >= wait.until;
        case Wait::Kind::WallTime:
            return wallTime() >= wait.until;
        case Wait::Kind::Condition:
            return wait.condition();
        case Wait::Kind::Request:
            return !wait.request || wait.request->isDone();
        default:
            return false;
    }
}

void SequenceScheduler::step(Phase phase) {
    // By index: sequences started meanwhile are appended and wait for a later frame.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry* e = entries_[i].get();
        if (e->cancelled || e->handle.done()) continue;
        if (ready(e->handle.promise().wait, phase)) resume(*e);
    }
    purge();
}

SequenceScheduler::Entry* SequenceScheduler::find(Sequence::Handle handle) {
    for (auto& e : entries_)
        if (e->handle == handle) return e.get();
    return nullptr;
}

// Marks without touching entries_, so callers may be looping over it. The flag is set before the
// links are followed, which ends the recursion between parent and child.
void SequenceScheduler::cancel(Entry& entry) {
    if (entry.cancelled) return;
    entry.cancelled = true;
    // A parent and the child it waits for belong together: stopping one stops both.
    if (Sequence::Handle parent = entry.handle.promise().parent)
        if (Entry* p = find(parent)) cancel(*p);
    for (auto& e : entries_)
        if (!e->cancelled && e->handle.promise().parent == entry.handle) cancel(*e);
}

void SequenceScheduler::stop(SequenceId id) {
    for (auto& e : entries_)
        if (e->id == id) cancel(*e);
    // Does nothing when a sequence stops itself: it runs on to its next suspension, and the purge
    // of the outer start() or step() frees it.
    purge();
}

void SequenceScheduler::stopOwnedBy(const Behaviour& owner) {
    for (auto& e : entries_)
        if (e->owner == &owner) cancel(*e);
    purge();
}

void SequenceScheduler::stopAll() {
    for (auto& e : entries_) cancel(*e);
    purge();
}

bool SequenceScheduler::running(SequenceId id) const {
    for (auto& e : entries_)
        if (e->id == id) return !e->cancelled;
    return false;
}

void SequenceScheduler::purge() {
    if (!executing_.empty()) return;  // never free a frame that is on the stack
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) {
        if (!e->cancelled) return false;
        e->handle.destroy();
        return true;
    });
}

}  // namespace hs
