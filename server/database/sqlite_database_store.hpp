#pragma once
// The realtime database in the server's SQLite file: one row per string leaf, keyed by its
// path, so that everything below a path is one range of the primary key. Writes and ordered
// reads go through one queue, taken in batches of one transaction each, so the change stream
// is the commit order. A copy of every leaf is kept in memory, updated after each commit, so
// plain reads are answered at once on the caller's thread; past `maxCachedBytes` the copy is
// dropped and reads go to the file on a storage worker.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "server/database/database_store.hpp"
#include "server/storage/storage.hpp"

namespace hs::server {

class SqliteDatabaseStore final : public DatabaseStore {
public:
    // Creates the table when missing (throws StorageError). A read of more than
    // `maxReadEntries` leaves below one path answers TooLarge.
    SqliteDatabaseStore(Storage& storage, std::size_t maxReadEntries = 10000,
                        std::size_t maxCachedBytes = 256 << 20, std::size_t maxQueued = 10000);
    // Waits for the store's jobs on the storage workers to finish.
    ~SqliteDatabaseStore() override;
    SqliteDatabaseStore(const SqliteDatabaseStore&) = delete;
    SqliteDatabaseStore& operator=(const SqliteDatabaseStore&) = delete;

    void onChange(ChangeListener listener) override { listener_ = std::move(listener); }
    void set(std::string path, std::string value, std::optional<DbQuota> quota,
             std::function<void(Written)> done) override;
    void get(std::string path, std::function<void(DbRead)> done) override;
    void snapshot(std::string path, std::function<void(DbRead)> done) override;

private:
    struct Job {
        std::string path;
        std::optional<std::string> value;  // a write; else an ordered read
        std::optional<DbQuota> quota;
        bool overQuota = false;  // the write was undone
        std::function<void(Written)> written;
        std::function<void(DbRead)> read;
        DbRead result;
    };
    void enqueue(Job job);
    void drain(Database& db);
    void fail(std::deque<Job>& jobs, bool busy);
    // One job of this store fewer on a worker; call with mutex_ held.
    void finishedLocked();
    static void write(Database& db, const std::string& path, const std::string& value);
    // Writes, or undoes the write and marks the job when it breaks its quota.
    static void writeWithin(Database& db, Job& job);
    DbRead read(Database& db, const std::string& path) const;
    DbRead readCached(const std::string& path) const;
    void loadCache(Database& db);
    void cacheWrites(const std::deque<Job>& batch);
    void dropCache(const char* why);

    Storage& storage_;
    std::size_t maxReadEntries_;
    std::size_t maxQueued_;
    ChangeListener listener_;
    std::mutex mutex_;
    std::deque<Job> queue_;
    bool draining_ = false;
    // Jobs of this store posted to the storage workers and not yet finished (drain() goes on
    // after it reported its last write), and the signal that they are done.
    std::size_t running_ = 0;
    std::condition_variable idle_;

    std::size_t maxCachedBytes_;
    std::atomic<bool> cached_{false};
    mutable std::shared_mutex cacheMutex_;
    std::map<std::string, std::string, std::less<>> cache_;  // path -> leaf
    std::size_t cacheBytes_ = 0;
};

}  // namespace hs::server
