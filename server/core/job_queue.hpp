#pragma once
// The bounded queue between the event loops and the worker threads of the worker pool, the
// storage and the Redis client: a flood is refused at once rather than queued without end, and
// once closed the workers still finish what was queued, then end.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace hs::server {

template <typename Job>
class JobQueue {
public:
    explicit JobQueue(std::size_t maxQueued) : maxQueued_(maxQueued) {}
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // False (and nothing queued) when the queue is full or closed.
    bool push(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (closed_ || jobs_.size() >= maxQueued_) return false;
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
        return true;
    }

    // Waits for a job and moves it into `out`. False, with nothing taken, once the queue is
    // closed and empty: the worker's end.
    bool take(Job& out) {
        std::unique_lock lock(mutex_);
        if (!waitForJob(lock)) return false;
        out = std::move(jobs_.front());
        jobs_.pop_front();
        return true;
    }

    // The same, then the jobs right behind the first for which `joins(out.back(), next)`
    // holds, up to `max` in all, appended to `out`.
    template <typename Joins>
    bool take(std::vector<Job>& out, std::size_t max, Joins joins) {
        std::unique_lock lock(mutex_);
        if (!waitForJob(lock)) return false;
        do {
            out.push_back(std::move(jobs_.front()));
            jobs_.pop_front();
        } while (out.size() < max && !jobs_.empty() && joins(out.back(), jobs_.front()));
        return true;
    }

    // Refuses further jobs and wakes every waiting worker.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        wake_.notify_all();
    }

private:
    bool waitForJob(std::unique_lock<std::mutex>& lock) {
        wake_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
        return !jobs_.empty();
    }

    const std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool closed_ = false;
};

}  // namespace hs::server
