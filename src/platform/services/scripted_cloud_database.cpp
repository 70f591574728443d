/*
 * Keeps a JSON tree, a request log and the subscriptions behind one mutex. Writes change the tree
 * at once and post a report for each related subscription; reads are answered through a post, or
 * held until released. Handlers are copied or moved out and run without the lock, so they can call
 * back into the database.
 */
#include "platform/services/scripted_cloud_database.hpp"

namespace hs {

namespace {

// One path lies on the other's branch: a write to either changes what the other reads.
bool related(const std::string& a, const std::string& b) {
    // "rooms/1" is related to "rooms/1/name" because a slash follows the shared prefix, but not to
    // "rooms/12".
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    return longer.compare(0, shorter.size(), shorter) == 0 &&
           (longer.size() == shorter.size() || longer[shorter.size()] == '/');
}

}  // namespace

void ScriptedCloudDatabase::setValue(const std::string& path, const nlohmann::json& value) {
    std::vector<int> touched;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back("set " + path + " " + value.dump());
        tree_.set(path, value);
        for (auto& [id, sub] : subscriptions_)
            if (related(sub.path, path)) touched.push_back(id);
    }
    // Posts the id, not the handler, so a subscription removed before the report runs hears
    // nothing. report() reads the tree when it runs: if two writes land first, both reports look
    // up the second value.
    for (int id : touched) guard_.post([this, id] { report(id); });
}

void ScriptedCloudDatabase::readOnce(const std::string& path,
                                     std::function<void(const DatabaseRead&)> onDone) {
    ReadOutcome outcome;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back("read " + path);
        // An entry in readOutcomeFor applies to exactly this path, not to its children.
        auto found = readOutcomeFor.find(path);
        outcome = found != readOutcomeFor.end() ? found->second : readOutcome;
        if (outcome == ReadOutcome::Hold) {
            // No value is taken yet; the read sees the tree as it stands on release.
            held_.push_back({path, std::move(onDone)});
            return;
        }
    }
    answer(path, outcome, std::move(onDone));
}

void ScriptedCloudDatabase::answer(const std::string& path, ReadOutcome outcome,
                                   std::function<void(const DatabaseRead&)> onDone) {
    DatabaseRead read;
    read.snapshot.path = path;
    if (outcome == ReadOutcome::Fail) {
        read.status = DatabaseRead::Status::Failed;
        read.error = "scripted failure";
    } else if (outcome == ReadOutcome::Cancel) {
        read.status = DatabaseRead::Status::Cancelled;
    } else {
        // answer() locks for itself, so callers must have let go of the non-recursive mutex. The
        // value is fixed here, and a write made before the posted callback runs does not alter it.
        std::lock_guard lock(mutex_);
        read.status = DatabaseRead::Status::Completed;
        read.snapshot.value = tree_.get(path);
    }
    guard_.post([read, onDone = std::move(onDone)] {
        if (onDone) onDone(read);
    });
}

int ScriptedCloudDatabase::subscribe(const std::string& path,
                                     std::function<void(const ValueChange&)> onChange) {
    int id;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back("subscribe " + path);
        id = nextId_++;
        subscriptions_[id] = {path, std::move(onChange), {}};
    }
    // The initial value takes the same route as later changes, through report() and the
    // subscription's filter.
    guard_.post([this, id] { report(id); });
    return id;
}

void ScriptedCloudDatabase::unsubscribe(int id) {
    std::lock_guard lock(mutex_);
    subscriptions_.erase(id);
}

void ScriptedCloudDatabase::report(int id) {
    ValueChange change;
    std::function<void(const ValueChange&)> handler;
    {
        std::lock_guard lock(mutex_);
        auto found = subscriptions_.find(id);
        if (found == subscriptions_.end()) return;
        change.snapshot.path = found->second.path;
        change.snapshot.value = tree_.get(found->second.path);
        // The filter belongs to the subscription and is consulted under the lock; a value it does
        // not count as changed ends the report here.
        if (!found->second.filter.changed(change.snapshot.value)) return;
        handler = found->second.onChange;
    }
    if (handler) handler(change);
}

void ScriptedCloudDatabase::releaseHeldReads() {
    std::vector<HeldRead> held;
    {
        std::lock_guard lock(mutex_);
        // Emptying the list first lets answer() take the lock, and reads held from now on wait for
        // the next release.
        held.swap(held_);
    }
    // Released reads are answered from the tree whatever readOutcome says by now.
    for (auto& read : held) answer(read.path, ReadOutcome::Answer, std::move(read.onDone));
}

void ScriptedCloudDatabase::failSubscriptions(const std::string& path, const std::string& message) {
    std::vector<std::function<void(const ValueChange&)>> handlers;
    {
        std::lock_guard lock(mutex_);
        // Needs an equal path, unlike setValue(), which also reaches parents and children. The
        // subscriptions stay registered after the error.
        for (auto& [id, sub] : subscriptions_)
            if (sub.path == path) handlers.push_back(sub.onChange);
    }
    ValueChange change;
    change.error = message;
    change.snapshot.path = path;
    // The handler itself is captured, so unsubscribing after this point does not stop the error
    // from arriving.
    for (auto& handler : handlers) guard_.post([handler, change] { handler(change); });
}

std::vector<std::string> ScriptedCloudDatabase::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedCloudDatabase::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::string ScriptedCloudDatabase::text(const std::string& path) const {
    std::lock_guard lock(mutex_);
    DataSnapshot snapshot{path, tree_.get(path)};
    return snapshot.text();
}

int ScriptedCloudDatabase::heldReads() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

}  // namespace hs
