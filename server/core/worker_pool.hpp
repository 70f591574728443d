#pragma once
// A few threads for CPU-heavy or blocking work (password hashing, blocking store calls) that
// must stay off the event loops. The queue is bounded so that a flood is refused, not queued.
#include <functional>
#include <thread>
#include <vector>

#include "server/core/job_queue.hpp"

namespace hs::server {

class WorkerPool {
public:
    explicit WorkerPool(int threads, std::size_t maxQueued = 1000);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task; false (and nothing queued) when the queue is full or the pool stopping.
    // A task that throws is logged and dropped.
    bool post(std::function<void()> task);
    // Runs what is queued, then joins the threads. Idempotent.
    void stop();

private:
    void work();

    JobQueue<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
};

}  // namespace hs::server
