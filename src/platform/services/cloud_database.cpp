/*
 * Checks slash-separated paths, filters repeated values and keeps a JSON tree in memory. The path
 * check and the tree both split paths with keysOf(), so they agree on what a key is.
 */
#include "platform/services/cloud_database.hpp"

#include <sstream>
#include <vector>

namespace hs {

namespace {

std::vector<std::string> keysOf(const std::string& path) {
    std::vector<std::string> keys;
    std::stringstream in(path);
    // "a//b" gives "a", "" and "b", but "a/" gives just "a": getline yields no empty key after a
    // final slash, so invalidDatabasePath() tests the ends itself.
    for (std::string key; std::getline(in, key, '/');) keys.push_back(key);
    return keys;
}

}  // namespace

std::string DataSnapshot::text() const {
    if (!value) return "";
    if (value->is_string()) return value->get<std::string>();
    return value->dump();
}

std::string invalidDatabasePath(const std::string& path) {
    if (path.empty()) return "the path is empty";
    if (path.front() == '/' || path.back() == '/') return "the path starts or ends with /";
    for (const std::string& key : keysOf(path)) {
        if (key.empty()) return "the path has an empty key";
        if (key.size() > 128) return "a key is longer than 128 characters";
        for (unsigned char c : key)
            if (c < 0x20 || c == 0x7f || c == '.' || c == '$' || c == '#' || c == '[' || c == ']')
                return "a key holds a control character or one of . $ # [ ]";
    }
    return "";
}

bool ChangeFilter::changed(const std::optional<nlohmann::json>& value) {
    // reported_ lets a first empty value through, although it equals the initial last_.
    if (reported_ && last_ == value) return false;
    reported_ = true;
    last_ = value;
    return true;
}

void JsonTree::set(const std::string& path, const nlohmann::json& value) {
    nlohmann::json* node = &root_;
    for (const std::string& key : keysOf(path)) {
        // A plain value on the way is replaced: with 5 stored at "a", setting "a/b" discards the
        // 5. The same line turns the null that operator[] creates for a missing key into an
        // object.
        if (!node->is_object()) *node = nlohmann::json::object();
        node = &(*node)[key];
    }
    *node = value;
}

std::optional<nlohmann::json> JsonTree::get(const std::string& path) const {
    const nlohmann::json* node = &root_;
    for (const std::string& key : keysOf(path)) {
        if (!node->is_object()) return std::nullopt;
        auto found = node->find(key);
        if (found == node->end()) return std::nullopt;
        node = &*found;
    }
    return *node;
}

}  // namespace hs
