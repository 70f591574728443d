/*
 * Runs posted tasks on a fixed set of threads, at least one, fed from a single queue under one
 * mutex. post() wakes one worker per task, and stop() wakes them all and waits until the queue is
 * drained.
 */
#include "server/core/worker_pool.hpp"

#include "server/core/log.hpp"

namespace hs::server {

WorkerPool::WorkerPool(int threads, std::size_t maxQueued) : maxQueued_(maxQueued) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    stop();
}

bool WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || tasks_.size() >= maxQueued_) return false;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Must not be reached from a task: a worker would be joining itself. A second call finds the
    // vector empty.
    for (auto& t : threads_) t.join();
    threads_.clear();
}

void WorkerPool::work() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // An empty queue here means stopping; while tasks remain, workers keep taking them
            // even after stop().
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            serviceLog("workers")->error("task failed: {}", e.what());
        }
    }
}

}  // namespace hs::server
