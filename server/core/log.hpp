#pragma once
// Levelled log lines tagged by service, on stderr; stdout carries only the listening line.
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace hs::server {

// The logger whose lines carry `[service]`; made on first use, shared after.
std::shared_ptr<spdlog::logger> serviceLog(std::string_view service);

// "debug", "info", "warn", "error" or "off"; false for anything else.
bool validLogLevel(std::string_view level);
bool setLogLevel(std::string_view level);

}  // namespace hs::server
