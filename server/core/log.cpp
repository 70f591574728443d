#include "server/core/log.hpp"

#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>

namespace hs::server {

namespace {

spdlog::level::level_enum gLevel = spdlog::level::info;

}  // namespace

std::shared_ptr<spdlog::logger> serviceLog(std::string_view service) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string name(service);
    if (auto existing = spdlog::get(name)) return existing;
    static auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    // UTC with its offset (RFC 3339), so lines of machines in other zones sort together.
    logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e%z %l [%n] %v", spdlog::pattern_time_type::utc);
    logger->set_level(gLevel);
    logger->flush_on(spdlog::level::info);
    spdlog::register_logger(logger);
    return logger;
}

constexpr std::pair<std::string_view, spdlog::level::level_enum> kLevels[] = {
    {"debug", spdlog::level::debug},
    {"info", spdlog::level::info},
    {"warn", spdlog::level::warn},
    {"error", spdlog::level::err},
    {"off", spdlog::level::off}};

bool validLogLevel(std::string_view level) {
    for (const auto& entry : kLevels)
        if (entry.first == level) return true;
    return false;
}

bool setLogLevel(std::string_view level) {
    for (const auto& [name, value] : kLevels)
        if (name == level) {
            gLevel = value;
            spdlog::apply_all(
                [](const std::shared_ptr<spdlog::logger>& l) { l->set_level(gLevel); });
            return true;
        }
    return false;
}

}  // namespace hs::server
