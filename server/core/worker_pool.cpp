#include "server/core/worker_pool.hpp"

#include "server/core/log.hpp"

namespace hs::server {

WorkerPool::WorkerPool(int threads, std::size_t maxQueued) : tasks_(maxQueued) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    stop();
}

bool WorkerPool::post(std::function<void()> task) {
    return tasks_.push(std::move(task));
}

void WorkerPool::stop() {
    tasks_.close();
    for (auto& t : threads_) t.join();
    threads_.clear();
}

void WorkerPool::work() {
    while (true) {
        // Each task, and what it holds, is gone before the next wait.
        std::function<void()> task;
        if (!tasks_.take(task)) return;
        try {
            task();
        } catch (const std::exception& e) {
            serviceLog("workers")->error("task failed: {}", e.what());
        }
    }
}

}  // namespace hs::server
