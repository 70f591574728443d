#pragma once
// A log line that a flood cannot turn into a flood of lines: at most one per interval, the
// next one saying how many were held back meanwhile. Safe from any thread.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace hs::server {

class ThrottledLog {
public:
    using Clock = std::chrono::steady_clock;

    explicit ThrottledLog(std::shared_ptr<spdlog::logger> log,
                          Clock::duration interval = std::chrono::seconds(10))
        : log_(std::move(log)), interval_(interval) {}

    template <typename... Args>
    void warn(fmt::format_string<Args...> format, Args&&... args) {
        std::size_t held;
        {
            std::lock_guard lock(mutex_);
            Clock::time_point now = Clock::now();
            if (logged_ && now - last_ < interval_) {
                ++held_;
                return;
            }
            logged_ = true;
            last_ = now;
            held = held_;
            held_ = 0;
        }
        std::string line = fmt::format(format, std::forward<Args>(args)...);
        if (held > 0) line += fmt::format(" ({} more like this since the last such line)", held);
        log_->warn("{}", line);
    }

private:
    std::shared_ptr<spdlog::logger> log_;
    Clock::duration interval_;
    std::mutex mutex_;
    bool logged_ = false;
    Clock::time_point last_{};
    std::size_t held_ = 0;
};

}  // namespace hs::server
