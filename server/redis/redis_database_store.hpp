#pragma once
// The realtime database in the Redis a cluster shares: leaves in one hash, their paths in a
// sorted set for the range below a path, and every write a script that also numbers the change
// and publishes it. Each web process reads the published changes in that order on a connection
// of its own and reports them to its subscribers, so a change written through any process
// reaches the subscribers of all. A snapshot is answered in step with that stream: between the
// changes it already holds and the ones after it.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "server/database/database_store.hpp"
#include "server/redis/redis_client.hpp"

namespace hs::server {

class RedisDatabaseStore final : public DatabaseStore {
public:
    RedisDatabaseStore(Redis& redis, std::size_t maxReadEntries);
    ~RedisDatabaseStore() override;

    // Under the mutex: the stream's thread, running from the start, calls them.
    void onChange(ChangeListener listener) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    void onMissedChanges(std::function<void()> listener) override {
        std::lock_guard lock(mutex_);
        missed_ = std::move(listener);
    }
    void set(std::string path, std::string value, std::optional<DbQuota> quota,
             std::function<void(Written)> done) override;
    void get(std::string path, std::function<void(DbRead)> done) override;
    void snapshot(std::string path, std::function<void(DbRead)> done) override;

    // Stops reading the change stream. Idempotent.
    void stop();

private:
    // The value at a path and the number of the last change it includes.
    struct Read {
        DbRead result;
        std::uint64_t seq = 0;
    };
    Read read(RedisConnection& c, const std::string& path) const;
    // Runs `then` once the stream has reported change `seq` and no later one; false (nothing
    // run) when the stream is already past it.
    bool atChange(std::uint64_t seq, std::function<void()> then);
    void listen();
    void streamFrom(std::uint64_t seq);
    void changeArrived(const std::string& message);
    // Reports changes the stream skipped; called with the mutex held.
    void missedLocked(std::uint64_t count);
    // Answers what waited for changes up to the last one reported; mutex held.
    void answerWaitingLocked();

    Redis& redis_;
    std::size_t maxReadEntries_;
    ChangeListener listener_;
    std::function<void()> missed_;
    std::mutex mutex_;
    std::uint64_t reported_ = 0;  // the last change reported to the listener
    bool started_ = false;
    std::multimap<std::uint64_t, std::function<void()>> waiting_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> streamFd_{-1};
    std::thread listener_thread_;
};

}  // namespace hs::server
