/*
 * Collects tasks from any thread under one mutex and runs them on the thread that calls drain.
 */
#include "platform/main_thread.hpp"

namespace hs {
namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gTasks;
}  // namespace

void MainThreadQueue::post(std::function<void()> task) {
    std::lock_guard lock(gMutex);
    gTasks.push_back(std::move(task));
}

void MainThreadQueue::drain() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(gMutex);
        // Tasks run after the lock is released, since one that posts again would otherwise block
        // on gMutex.
        ready.swap(gTasks);
    }
    for (auto& task : ready) task();
}

std::size_t MainThreadQueue::pending() {
    std::lock_guard lock(gMutex);
    return gTasks.size();
}

}  // namespace hs
