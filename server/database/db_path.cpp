/*
 * Splits, checks and relates slash-separated paths without copying them: the returned views point
 * into the caller's text, which must outlive them.
 */
#include "server/database/db_path.hpp"

#include <fmt/format.h>

namespace hs::server {

namespace {

bool keyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

}  // namespace

// Empty keys are kept: "a//b" gives "a", "" and "b". invalidDbPath() relies on this to find them.
std::vector<std::string_view> dbKeys(std::string_view path) {
    std::vector<std::string_view> keys;
    while (true) {
        std::size_t slash = path.find('/');
        keys.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return keys;
        path.remove_prefix(slash + 1);
    }
}

std::string invalidDbPath(std::string_view path, const DbPathLimits& limits) {
    if (path.empty()) return "the path is empty";
    // The length is checked before the split, which bounds the work spent on an overlong path.
    if (path.size() > limits.maxBytes)
        return fmt::format("the path is longer than {} bytes", limits.maxBytes);
    auto keys = dbKeys(path);
    if (keys.size() > limits.maxDepth)
        return fmt::format("the path is deeper than {} keys", limits.maxDepth);
    for (std::string_view key : keys) {
        if (key.empty()) return "the path has an empty key";
        for (char c : key)
            if (!keyCharacter(c)) return "a key holds a character other than A-Z a-z 0-9 _ -";
    }
    return "";
}

bool isUnder(std::string_view below, std::string_view above) {
    // The size test comes first to keep the index in range.
    return below.size() > above.size() && below[above.size()] == '/' && below.starts_with(above);
}

std::vector<std::string_view> dbParents(std::string_view path) {
    std::vector<std::string_view> out;
    // For "a/b/c" the slash at 3 gives "a/b", then the search from 2 finds the one at 1 and gives
    // "a".
    for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos;
         slash = path.rfind('/', slash - 1)) {
        out.push_back(path.substr(0, slash));
        // At 0, slash - 1 would wrap around and the search would start again from the end.
        if (slash == 0) break;
    }
    return out;
}

}  // namespace hs::server
