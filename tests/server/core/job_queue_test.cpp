// The one bounded queue behind the worker pool, the storage and the Redis client.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "server/core/job_queue.hpp"

namespace hs::server {
namespace {

using namespace std::chrono_literals;

TEST(JobQueue, RefusesPastItsBoundAndOnceClosedYetHandsOutWhatWasQueued) {
    JobQueue<int> queue(3);
    for (int job : {1, 2, 3}) EXPECT_TRUE(queue.push(job)) << job;
    EXPECT_FALSE(queue.push(4)) << "full";
    int taken = 0;
    ASSERT_TRUE(queue.take(taken));
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(queue.push(5)) << "room again";
    ASSERT_TRUE(queue.take(taken));
    EXPECT_EQ(taken, 2);
    queue.close();
    EXPECT_FALSE(queue.push(6)) << "closed, though there is room";
    std::vector<int> rest;
    while (queue.take(taken)) rest.push_back(taken);
    EXPECT_EQ(rest, (std::vector<int>{3, 5}));
}

// Batches as the storage takes its writes: the first job, then those right behind it that go
// with it, never more than the most, never reaching past one that does not.
TEST(JobQueue, TakesTheJobsRightBehindTheFirstWhileTheyJoinItUpToTheMost) {
    JobQueue<int> queue(100);
    for (int job : {2, 4, 6, 8, 1, 3, 10, 12}) queue.push(job);
    auto bothEven = [](int last, int next) { return last % 2 == 0 && next % 2 == 0; };
    const std::vector<std::vector<int>> expected = {{2, 4, 6}, {8}, {1}, {3}, {10, 12}};
    for (const auto& batch : expected) {
        std::vector<int> taken;
        ASSERT_TRUE(queue.take(taken, 3, bothEven));
        EXPECT_EQ(taken, batch);
    }
    queue.close();
    std::vector<int> none;
    EXPECT_FALSE(queue.take(none, 3, bothEven));
    EXPECT_TRUE(none.empty());
}

// Workers asleep on an empty queue: a job wakes one, closing wakes them all. The queue is
// shared with the workers, so one left asleep by a fault fails the test instead of hanging it.
TEST(JobQueue, AJobWakesAWaitingWorkerAndClosingWakesEveryOne) {
    auto queue = std::make_shared<JobQueue<int>>(10);
    std::vector<std::future<int>> workers;
    for (int i = 0; i < 3; ++i) {
        std::promise<int> result;
        workers.push_back(result.get_future());
        std::thread([queue, result = std::move(result)]() mutable {
            int job = 0;
            result.set_value(queue->take(job) ? job : -1);
        }).detach();
    }
    queue->push(7);
    std::vector<int> ended;
    // The one that took the job ends; the others sleep on until the queue closes.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (ended.empty() && std::chrono::steady_clock::now() < end)
        for (auto& w : workers)
            if (w.valid() && w.wait_for(10ms) == std::future_status::ready)
                ended.push_back(w.get());
    EXPECT_EQ(ended, std::vector<int>{7});
    queue->close();
    for (auto& w : workers) {
        if (!w.valid()) continue;
        ASSERT_EQ(w.wait_for(20s), std::future_status::ready) << "a worker slept through close";
        EXPECT_EQ(w.get(), -1);
    }
}

}  // namespace
}  // namespace hs::server
