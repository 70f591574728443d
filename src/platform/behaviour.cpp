/*
 * Hands delayed work to the current SequenceScheduler and calls handlers by name. invoke wraps a
 * name in an invokeLater sequence, starts it and files its id under that name, where cancelInvoke
 * and isInvoking find it.
 */
#include "platform/behaviour.hpp"

#include "platform/log.hpp"
#include "platform/sequence_scheduler.hpp"

namespace hs {

SequenceId Behaviour::startSequence(Sequence sequence) {
    auto* scheduler = SequenceScheduler::current();
    if (!scheduler) {
        log::error("Delayed sequence of " + className() + " not started: no engine is running");
        // 0 means "not started"; invoke then records nothing.
        return 0;
    }
    if (!gameObject().activeInHierarchy()) {
        log::error("Delayed sequence of " + className() + " not started: object \"" + name() +
                   "\" is switched off");
        return 0;
    }
    return scheduler->start(*this, std::move(sequence));
}

void Behaviour::stopSequence(SequenceId id) {
    if (auto* scheduler = SequenceScheduler::current()) scheduler->stop(id);
}

void Behaviour::stopAllSequences() {
    if (auto* scheduler = SequenceScheduler::current()) scheduler->stopOwnedBy(*this);
}

bool Behaviour::callHandler(std::string_view name) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) {
        log::error("No handler " + className() + "." + std::string(name));
        return false;
    }
    it->second();
    return true;
}

// The name is taken by value because the coroutine outlives the call that made it; a view could
// dangle across the wait.
Sequence Behaviour::invokeLater(std::string name, float seconds) {
    co_await WaitForSeconds{seconds};
    callHandler(name);
}

void Behaviour::invoke(std::string name, float seconds) {
    if (!hasHandler(name)) {
        log::error("No handler " + className() + "." + name + " to call later");
        return;
    }
    auto* scheduler = SequenceScheduler::current();
    // Ids of finished sequences stay in the map until this point; without the sweep, repeated
    // invokes would pile them up.
    std::erase_if(invokes_,
                  [&](auto& entry) { return !scheduler || !scheduler->running(entry.second); });
    SequenceId id = startSequence(invokeLater(name, seconds));
    if (id) invokes_.emplace(std::move(name), id);
}

void Behaviour::cancelInvoke(std::string_view name) {
    // One name can have several calls pending, and all of them are cancelled.
    auto [first, last] = invokes_.equal_range(name);
    for (auto it = first; it != last; ++it) stopSequence(it->second);
    invokes_.erase(first, last);
}

bool Behaviour::isInvoking(std::string_view name) const {
    auto* scheduler = SequenceScheduler::current();
    auto [first, last] = invokes_.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (scheduler && scheduler->running(it->second)) return true;
    return false;
}

}  // namespace hs
