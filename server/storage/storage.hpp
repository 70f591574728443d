#pragma once
// The server's embedded storage: one SQLite file in the data directory, used from a small pool
// of worker threads (one connection each) so that no event loop ever waits on the disk.
// Stop the HTTP listener before the storage, and destroy the storage first: a job finishing
// late still answers its request through the listener.
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "server/core/job_queue.hpp"
#include "server/storage/database.hpp"

namespace hs::server {

class Storage {
public:
    // Opens path with one connection per worker; throws StorageError naming the file.
    explicit Storage(const std::string& path, int workers = 2, std::size_t maxQueued = 10000);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // The database file inside a data directory.
    static std::string fileIn(const std::string& dataDir);

    // Queues a job for a worker; false (and nothing queued) when the queue is full or the
    // storage is stopping. A job that throws is logged and dropped.
    bool post(std::function<void(Database&)> job);

    // Queues a write that a worker commits together with the other writes queued beside it,
    // in one transaction (one write to the log for many small writes). `done` runs on the
    // worker after the commit, with false when this write threw (it alone is undone) or the
    // commit failed. Same refusal as post().
    bool postWrite(std::function<void(Database&)> write, std::function<void(bool ok)> done);

    // Runs a job on a worker and waits for its result (exceptions are rethrown): for start-up,
    // admin commands and tests, never on an event loop.
    template <typename Job>
    auto call(Job&& job) -> decltype(job(std::declval<Database&>())) {
        using Result = decltype(job(std::declval<Database&>()));
        std::packaged_task<Result(Database&)> task(std::forward<Job>(job));
        auto future = task.get_future();
        auto shared = std::make_shared<decltype(task)>(std::move(task));
        if (!post([shared](Database& db) { (*shared)(db); }))
            throw StorageError("storage is busy or stopping");
        return future.get();
    }

    // Finishes the queued jobs and joins the workers. Idempotent.
    void stop();

    const std::string& path() const { return path_; }

private:
    struct Job {
        std::function<void(Database&)> run;
        std::function<void(bool ok)> done;  // set for batched writes only
    };
    static constexpr std::size_t kMaxBatch = 64;

    void work(Database& db);
    static void runBatch(Database& db, std::vector<Job>& batch);

    std::string path_;
    JobQueue<Job> jobs_;
    std::vector<std::unique_ptr<Database>> connections_;
    std::vector<std::thread> workers_;
};

}  // namespace hs::server
