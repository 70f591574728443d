#include "server/database/caller_pacer.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>
#include <thread>

namespace hs::server {

namespace asio = boost::asio;

namespace {

CallerPacer::Clock::duration seconds(double s) {
    return std::chrono::duration_cast<CallerPacer::Clock::duration>(
        std::chrono::duration<double>(s));
}

}  // namespace

struct CallerPacer::Timers {
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
        io.get_executor()};
    std::thread thread;
};

CallerPacer::CallerPacer(PaceLimit reads, PaceLimit writes)
    : reads_(reads), writes_(writes), timers_(std::make_unique<Timers>()) {
    timers_->thread = std::thread([this] { timers_->io.run(); });
    every(std::chrono::seconds(10), [this] { forgetIdle(Clock::now()); });
}

CallerPacer::~CallerPacer() {
    stop();
}

void CallerPacer::stop() {
    timers_->work.reset();
    timers_->io.stop();
    if (timers_->thread.joinable()) timers_->thread.join();
}

// With 20 per second and a burst of 40, interval is 50 ms and tolerance 39/20 = 1.95 s. Forty
// requests at one instant push turn from now to now + 2 s and all run at once; the 41st gets now +
// 2 s - 1.95 s, a wait of 50 ms. perSecond must be above zero.
CallerPacer::Clock::time_point CallerPacer::reserve(const std::string& caller, Kind kind,
                                                    Clock::time_point now) {
    const PaceLimit& limit = kind == Kind::Read ? reads_ : writes_;
    auto interval = seconds(1.0 / limit.perSecond);
    auto tolerance = seconds((limit.burst - 1) / limit.perSecond);
    std::lock_guard lock(mutex_);
    Bucket& bucket = buckets_[caller];
    auto& turn = kind == Kind::Read ? bucket.readTurn : bucket.writeTurn;
    turn = std::max(turn, now);
    auto at = std::max(now, turn - tolerance);
    turn += interval;
    return at;
}

bool CallerPacer::pace(const std::string& caller, Kind kind, std::function<void()> job) {
    auto now = Clock::now();
    auto at = reserve(caller, kind, now);
    if (at <= now) {
        job();
        return false;
    }
    after(at - now, std::move(job));
    return true;
}

void CallerPacer::after(Clock::duration delay, std::function<void()> job) {
    auto timer = std::make_shared<asio::steady_timer>(timers_->io, delay);
    timer->async_wait([timer, job = std::move(job)](const boost::system::error_code& ec) {
        if (!ec) job();
    });
}

// The first run comes after one period, and the next wait starts when the job returns. The tick
// refers to itself weakly to avoid a cycle; the pending timer holds the strong reference.
void CallerPacer::every(Clock::duration period, std::function<void()> job) {
    auto shared = std::make_shared<std::function<void()>>(std::move(job));
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, period, shared, weak = std::weak_ptr<std::function<void()>>(tick)] {
        (*shared)();
        if (auto again = weak.lock()) after(period, [again] { (*again)(); });
    };
    after(period, [tick] { (*tick)(); });
}

// A turn in the past acts like a new bucket, as reserve() lifts both to now, so erasing it loses
// nothing.
void CallerPacer::forgetIdle(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (auto it = buckets_.begin(); it != buckets_.end();)
        if (it->second.readTurn < now && it->second.writeTurn < now)
            it = buckets_.erase(it);
        else
            ++it;
}

}  // namespace hs::server
