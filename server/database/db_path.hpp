#pragma once
// Paths of the realtime database: "users/100000000000001/OnlineStatus", keys of letters,
// digits, "_" and "-" joined by "/", within a depth and a length set by the operator.
#include <string>
#include <string_view>
#include <vector>

namespace hs::server {

struct DbPathLimits {
    std::size_t maxDepth = 8;
    std::size_t maxBytes = 512;
};

// Why the path is not one the database takes, or "" when it is.
std::string invalidDbPath(std::string_view path, const DbPathLimits& limits);

// The keys of a valid path.
std::vector<std::string_view> dbKeys(std::string_view path);

// Whether `below` lies strictly under `above` ("a/b" is under "a", "ab" is not).
bool isUnder(std::string_view below, std::string_view above);

// Every path above this one, nearest first: "a/b/c" -> "a/b", "a".
std::vector<std::string_view> dbParents(std::string_view path);

}  // namespace hs::server
