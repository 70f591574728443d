#include "server/database/subscription_hub.hpp"

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "server/core/log.hpp"
#include "server/database/db_path.hpp"

namespace hs::server {

namespace {

// A string comes out quoted, just as changed() writes it, so report() can compare the two as text.
// Nothing at the path becomes null.
std::string valueText(const DbRead& read) {
    return read.value ? read.value->dump() : "null";
}

}  // namespace

SubscriptionHub::SubscriptionHub(DatabaseStore& store, std::size_t maxReportBytes,
                                 Counter& tooLarge)
    : store_(store),
      maxReportBytes_(maxReportBytes),
      tooLarge_(tooLarge),
      tooLargeLog_(serviceLog("database")) {
    store_.onChange(
        [this](const std::string& path, const std::string& value) { changed(path, value); });
    store_.onMissedChanges([this] { refreshAll(); });
}

void SubscriptionHub::subscribe(const std::shared_ptr<WebSocket>& socket, std::string account,
                                long long id, std::string path, std::string ack,
                                std::function<void(DbRead::Status)> done) {
    auto s = std::make_shared<Subscription>();
    s->socket = socket;
    s->account = std::move(account);
    s->id = id;
    s->path = path;
    store_.snapshot(std::move(path),
                    [this, s, ack = std::move(ack), done = std::move(done)](DbRead read) {
                        if (read.status != DbRead::Status::Ok) return done(read.status);
                        std::string text = valueText(read);
                        if (text.size() > maxReportBytes_) {
                            noteTooLarge(s->path, text.size(), "refused");
                            return done(DbRead::Status::TooLarge);
                        }
                        if (auto live = s->socket.lock()) {
                            std::lock_guard lock(mutex_);
                            Key key{live.get(), s->id};
                            removeLocked(key);  // the same id again replaces the earlier one
                            byOwner_[key] = s;
                            byPath_.emplace(s->path, s);
                            ++perAccount_[s->account];
                            count_->store(byOwner_.size());
                            live->send(ack);
                            report(*s, text);
                        }
                        done(DbRead::Status::Ok);
                    });
}

void SubscriptionHub::unsubscribe(const WebSocket* socket, long long id) {
    std::lock_guard lock(mutex_);
    removeLocked({socket, id});
}

void SubscriptionHub::unsubscribeAll(const WebSocket* socket) {
    std::lock_guard lock(mutex_);
    // Keys sort by socket, then id, so the smallest id leads to the socket's first entry. The
    // iterator moves on before its entry is erased.
    auto it = byOwner_.lower_bound({socket, std::numeric_limits<long long>::min()});
    while (it != byOwner_.end() && it->first.first == socket) removeLocked((it++)->first);
}

std::size_t SubscriptionHub::countFor(const WebSocket* socket) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (auto it = byOwner_.lower_bound({socket, std::numeric_limits<long long>::min()});
         it != byOwner_.end() && it->first.first == socket; ++it)
        ++n;
    return n;
}

std::size_t SubscriptionHub::countForAccount(const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto found = perAccount_.find(account);
    return found == perAccount_.end() ? 0 : found->second;
}

void SubscriptionHub::removeLocked(const Key& key) {
    auto found = byOwner_.find(key);
    if (found == byOwner_.end()) return;
    auto [from, to] = byPath_.equal_range(found->second->path);
    for (auto it = from; it != to; ++it)
        if (it->second == found->second) {
            byPath_.erase(it);
            break;
        }
    auto held = perAccount_.find(found->second->account);
    if (held != perAccount_.end() && --held->second == 0) perAccount_.erase(held);
    byOwner_.erase(found);
    count_->store(byOwner_.size());
}

// A change at "a/b" gives subscribers of "a/b" the new text and those of "a/b/c" null, while "a"
// is read again because its object has changed.
void SubscriptionHub::changed(const std::string& path, const std::string& value) {
    std::vector<std::string> parents;
    {
        std::lock_guard lock(mutex_);
        if (byPath_.empty()) return;
        auto [from, to] = byPath_.equal_range(path);
        if (from != to) {
            std::string text = nlohmann::json(value).dump();
            for (auto it = from; it != to; ++it) report(*it->second, text);
        }
        // What lay below the path is gone.
        auto end = byPath_.lower_bound(path + "0");
        for (auto it = byPath_.lower_bound(path + "/"); it != end; ++it)
            report(*it->second, "null");
        for (std::string_view parent : dbParents(path))
            if (byPath_.count(std::string(parent))) parents.emplace_back(parent);
    }
    // Done after the lock is released, since the callback in refresh() takes mutex_ itself and may
    // run before snapshot() returns.
    for (auto& parent : parents) refresh(parent);
}

void SubscriptionHub::refresh(const std::string& path) {
    store_.snapshot(path, [this, path](DbRead read) {
        if (read.status != DbRead::Status::Ok) {
            serviceLog("database")
                ->warn("cannot report the change below {} to its subscribers", path);
            return;
        }
        std::string text = valueText(read);
        std::lock_guard lock(mutex_);
        if (text.size() > maxReportBytes_) return endTooLargeLocked(path, text.size());
        auto [from, to] = byPath_.equal_range(path);
        for (auto it = from; it != to; ++it) report(*it->second, text);
    });
}

void SubscriptionHub::endTooLargeLocked(const std::string& path, std::size_t bytes) {
    std::vector<Key> ended;
    auto [from, to] = byPath_.equal_range(path);
    for (auto it = from; it != to; ++it) {
        auto socket = it->second->socket.lock();
        if (!socket) continue;
        ended.emplace_back(socket.get(), it->second->id);
        // The game's client takes an error under the subscription's id as its end.
        socket->send(nlohmann::json{{"id", it->second->id},
                                    {"error",
                                     {{"code", "too_large"},
                                      {"message", fmt::format("the value watched is now more "
                                                              "than {} bytes; subscription ended",
                                                              maxReportBytes_)}}}}
                         .dump());
    }
    for (const Key& key : ended) {
        removeLocked(key);
        noteTooLarge(path, bytes, "ended");
    }
}

void SubscriptionHub::noteTooLarge(const std::string& path, std::size_t bytes, const char* what) {
    tooLarge_.add();
    tooLargeLog_.warn("a subscription of {} ({} bytes, over the {} a report may hold) {}", path,
                      bytes, maxReportBytes_, what);
}

void SubscriptionHub::refreshAll() {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        // upper_bound jumps to the next distinct path, so a path with many subscribers is read
        // once.
        for (auto it = byPath_.begin(); it != byPath_.end(); it = byPath_.upper_bound(it->first))
            paths.push_back(it->first);
    }
    for (auto& path : paths) refresh(path);
}

// Needs mutex_ held. Two quick changes below a path can lead to two snapshots with the same
// content, and the second is dropped here. `value` is already JSON and goes in as it is; the path
// is not escaped, which suits the characters invalidDbPath() admits.
void SubscriptionHub::report(Subscription& s, const std::string& value) {
    if (s.last == value) return;
    s.last = value;
    if (auto socket = s.socket.lock())
        socket->send(fmt::format(R"({{"sub":{},"path":"{}","value":{}}})", s.id, s.path, value));
}

}  // namespace hs::server
