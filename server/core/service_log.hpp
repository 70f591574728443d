#pragma once
// Levelled log lines tagged by the service that writes them ("http", "leaderboard", ...).
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace hs::server {

// The logger of one service, created on first use; every logger shares one stderr sink and
// the level set by setLogLevel.
std::shared_ptr<spdlog::logger> serviceLog(const std::string& service);

// "debug", "info", "warn", "error" or "off"; false for anything else.
bool setLogLevel(const std::string& level);

// A value safe to place in a log line: control characters become \xNN and it is cut at max.
std::string loggable(std::string_view value, std::size_t max = 200);

}  // namespace hs::server
