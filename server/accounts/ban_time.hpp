#pragma once
// How an operator writes the end of a ban and how players and operators read it back.
#include <cstdint>
#include <optional>
#include <string>

namespace hs::server {

// "2027-02-01" (its midnight, UTC) or "2027-02-01T12:30:00Z" as seconds since the epoch;
// nullopt with `error` set for anything else.
std::optional<std::int64_t> parseBanEnd(const std::string& text, std::string& error);

// "for good", or "until 2027-02-01 12:30 UTC".
std::string banEnd(std::int64_t until);

}  // namespace hs::server
