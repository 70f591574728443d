#pragma once
// The live subscriptions of every WebSocket and the fan-out of committed changes to them.
// A subscription's first report is taken in step with the store's change stream, so a
// subscriber sees the current value and then every later change, in commit order, with no
// gap and no repeat. A change reaches the subscribers of its path (the new string), of paths
// below it (now empty) and of paths above it (the object below them, read afresh). When the
// store missed changes, every subscribed path is read afresh and reported where it differs.
// A report is at most `maxReportBytes`: every change below a watched path sends the whole
// value again to each of its subscribers, so a subscription whose value outgrows that is
// refused, or ended with an error once it has grown past it.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/core/throttled_log.hpp"
#include "server/database/database_store.hpp"
#include "server/http/metrics.hpp"
#include "server/http/websocket.hpp"

namespace hs::server {

class SubscriptionHub {
public:
    // `tooLarge` counts the subscriptions refused or ended for the size of their value.
    SubscriptionHub(DatabaseStore& store, std::size_t maxReportBytes, Counter& tooLarge);

    // Sends `ack`, then the current value of `path` as subscription `id` of `socket`, then
    // every change; `done` runs afterwards (or with the status that refused it: TooLarge for
    // a value over the report size too). `account`
    // is the subscriber's, for the count of subscriptions held across its sockets.
    void subscribe(const std::shared_ptr<WebSocket>& socket, std::string account, long long id,
                   std::string path, std::string ack, std::function<void(DbRead::Status)> done);
    void unsubscribe(const WebSocket* socket, long long id);
    void unsubscribeAll(const WebSocket* socket);
    std::size_t count() const { return count_->load(); }
    // The subscriptions one socket holds.
    std::size_t countFor(const WebSocket* socket) const;
    // The subscriptions one account holds on all its sockets.
    std::size_t countForAccount(const std::string& account) const;
    // The live count, for a metrics gauge that may outlive the hub.
    std::shared_ptr<const std::atomic<std::size_t>> counter() const { return count_; }

private:
    struct Subscription {
        std::weak_ptr<WebSocket> socket;
        std::string account;
        long long id = 0;
        std::string path;
        std::string last;  // the value last reported, as JSON text
    };
    using Key = std::pair<const WebSocket*, long long>;

    void changed(const std::string& path, const std::string& value);
    void refresh(const std::string& path);
    void refreshAll();
    // Reports `value` (JSON text) unless it is what this subscription reported last.
    void report(Subscription& s, const std::string& value);
    void removeLocked(const Key& key);
    // Ends the subscriptions of `path` whose value is now `bytes` long, with an error each.
    void endTooLargeLocked(const std::string& path, std::size_t bytes);
    void noteTooLarge(const std::string& path, std::size_t bytes, const char* what);

    DatabaseStore& store_;
    std::size_t maxReportBytes_;
    Counter& tooLarge_;
    ThrottledLog tooLargeLog_;
    mutable std::mutex mutex_;
    std::multimap<std::string, std::shared_ptr<Subscription>> byPath_;  // ordered: ranges below
    std::map<Key, std::shared_ptr<Subscription>> byOwner_;
    std::map<std::string, std::size_t> perAccount_;  // accounts holding any
    std::shared_ptr<std::atomic<std::size_t>> count_ =
        std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace hs::server
