/*
 * Hands out named loggers that write to one stderr sink at one common level, and makes text fit to
 * print in them. A logger is looked up in spdlog's registry and built only when the name is new.
 * The mutex ties the remembered level to that registry, so a level change reaches both existing
 * loggers and later ones.
 */
#include "core/service_log.hpp"

#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>

namespace hs::server {

namespace {

std::mutex mutex;
spdlog::level::level_enum currentLevel = spdlog::level::info;

spdlog::sink_ptr sharedSink() {
    static spdlog::sink_ptr sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    return sink;
}

}  // namespace

std::shared_ptr<spdlog::logger> serviceLog(const std::string& service) {
    std::lock_guard lock(mutex);
    // Lookup and registration stay under one lock, because register_logger throws on a name
    // already registered.
    if (auto existing = spdlog::get(service)) return existing;
    auto logger = std::make_shared<spdlog::logger>(service, sharedSink());
    logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %l [%n] %v");
    logger->set_level(currentLevel);
    spdlog::register_logger(logger);
    return logger;
}

bool setLogLevel(const std::string& level) {
    auto parsed = spdlog::level::from_str(level);
    // from_str answers off for a name it doesn't know, so off counts only when it was spelled out.
    if (parsed == spdlog::level::off && level != "off") return false;
    if (level == "trace" || level == "critical") return false;
    std::lock_guard lock(mutex);
    currentLevel = parsed;
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) { l->set_level(parsed); });
    return true;
}

std::string loggable(std::string_view value, std::size_t max) {
    std::string out;
    for (unsigned char c : value.substr(0, max)) {
        // The backslash is escaped too, so a literal \x0a in the input can't be mistaken for an
        // escaped newline. Bytes from 0x80 up pass through, which keeps UTF-8 readable.
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (value.size() > max) out += "...";
    return out;
}

}  // namespace hs::server
