#include "platform/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace hs::log {
namespace {

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string level = msg.level == spdlog::level::err ? "error" : "info";
        lines_.push_back(level + ": " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

struct State {
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<CaptureSink> capture;
    std::set<std::string, std::less<>> onceKeys;
    std::mutex onceMutex;

    State() {
        // Logs go to stderr so stdout stays free for the automation output (JSON lines).
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        console->set_pattern("%^[%l]%$ %v");
        logger = std::make_shared<spdlog::logger>("hideandseek", console);
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::err);
    }
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void info(std::string_view text) {
    state().logger->info(text);
}
void error(std::string_view text) {
    state().logger->error(text);
}

void errorOnce(std::string_view key, std::string_view text) {
    auto& s = state();
    {
        std::lock_guard lock(s.onceMutex);
        if (!s.onceKeys.emplace(key).second) return;
    }
    error(text);
}

void setLevel(std::string_view level) {
    auto& sink = state().logger->sinks().front();
    if (level == "error")
        sink->set_level(spdlog::level::err);
    else if (level == "off")
        sink->set_level(spdlog::level::off);
    else
        sink->set_level(spdlog::level::info);
}

Capture::Capture() {
    auto& s = state();
    s.capture = std::make_shared<CaptureSink>();
    s.logger->sinks().push_back(s.capture);
    std::lock_guard lock(s.onceMutex);
    s.onceKeys.clear();
}

Capture::~Capture() {
    auto& s = state();
    auto& sinks = s.logger->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), s.capture), sinks.end());
    s.capture.reset();
}

std::vector<std::string> Capture::lines() const {
    return state().capture->snapshot();
}

bool Capture::contains(std::string_view fragment) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

}  // namespace hs::log
