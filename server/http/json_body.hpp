#pragma once
// Every JSON the server reads from a client goes through here: nesting is bounded before the
// value is built, because copying, comparing and printing a value recurse once per level.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hs::server {

// Deeper than any value the services accept (the deepest they read is an object of strings).
inline constexpr std::size_t kMaxJsonDepth = 32;

// The value, or a discarded one (is_discarded()) when the text is not JSON or nests arrays
// and objects more than maxDepth deep; the latter is counted in json_refused_total and logged.
nlohmann::json parseJsonBody(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// Whether the text nests arrays and objects at most maxDepth deep (strings are skipped).
bool jsonDepthWithin(std::string_view text, std::size_t maxDepth);

}  // namespace hs::server
