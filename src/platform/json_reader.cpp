/*
 * Walks a parsed JSON document with small readers that each point at one node and carry its path.
 * Readers made by child and item share one error string with their parent, so a problem found deep
 * down shows at the root. A failed read returns a plain value and carries on, so callers check
 * ok() before using the results. Nodes are not copied: the document must outlive its readers.
 */
#include "platform/json_reader.hpp"

#include <fmt/format.h>

#include <cmath>
#include <fstream>

namespace hs {

namespace {
// Readers keep a pointer to their node, so the null used for an absent one needs static lifetime.
const nlohmann::json kNull;
}

std::optional<nlohmann::json> JsonReader::parseFile(const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file + ": cannot be read (missing or not permitted)";
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        error = file + ": not valid JSON (" + e.what() + ")";
        return std::nullopt;
    }
}

// Path "spawn" with key "[2]" gives "spawn[2]", and key "x" under that gives "spawn[2].x"; an
// empty key names the node itself.
std::string JsonReader::at(const std::string& key) const {
    if (path_.empty()) return key;
    return key.empty() || key[0] == '[' ? path_ + key : path_ + "." + key;
}

void JsonReader::fail(const std::string& field, const std::string& problem) const {
    // Later problems are often mere consequences of the first, such as reads from kNull after a
    // missing child.
    if (!errors_->empty()) return;
    *errors_ = file_ + ": " + at(field) + ": " + problem;
}

const nlohmann::json* JsonReader::field(const char* key) const {
    if (!node_->is_object() || !node_->contains(key)) return nullptr;
    return &(*node_)[key];
}

JsonReader JsonReader::child(const char* key) const {
    const nlohmann::json* f = field(key);
    if (!f) fail(key, "missing");
    return JsonReader(f ? *f : kNull, file_, at(key), errors_);
}

// An index past the end records no problem here; the reader gets kNull, and the next required read
// reports it.
JsonReader JsonReader::item(std::size_t index) const {
    std::string name = "[" + std::to_string(index) + "]";
    bool present = node_->is_array() && index < node_->size();
    return JsonReader(present ? (*node_)[index] : kNull, file_, at(name), errors_);
}

std::size_t JsonReader::size(const char* what) const {
    if (!node_->is_array()) {
        fail("", std::string("expected ") + what);
        return 0;
    }
    return node_->size();
}

float JsonReader::number(const char* key, float min, float max) const {
    const nlohmann::json* f = field(key);
    if (!f) {
        fail(key, "missing");
        return min;
    }
    if (!f->is_number()) {
        fail(key, "expected a number");
        return min;
    }
    const double v = f->get<double>();
    // Negated so that NaN fails too. The double is checked before narrowing, so 1e300 never
    // reaches the float conversion.
    if (!(v >= min && v <= max)) {
        fail(key, fmt::format("{:g} is out of range ({:g} to {:g})", v, min, max));
        return min;
    }
    return static_cast<float>(v);
}

// With limits 1 to 5 and fallback 3, an absent key gives 3, but a present 9 records a problem and
// gives 1.
float JsonReader::number(const char* key, float min, float max, float fallback) const {
    return field(key) ? number(key, min, max) : fallback;
}

int JsonReader::integer(const char* key, int min, int max, int fallback) const {
    const nlohmann::json* f = field(key);
    if (!f) return fallback;
    // 3.0 is refused as well, since the parser stores it as a floating-point value.
    if (!f->is_number_integer()) {
        fail(key, "expected a whole number");
        return fallback;
    }
    long long v = f->get<long long>();
    if (v < min || v > max) {
        fail(key, fmt::format("{} is out of range ({} to {})", v, min, max));
        return fallback;
    }
    return static_cast<int>(v);
}

std::string JsonReader::string(const char* key) const {
    const nlohmann::json* f = field(key);
    if (!f || !f->is_string()) {
        fail(key, f ? "expected a string" : "missing");
        return "";
    }
    return f->get<std::string>();
}

std::string JsonReader::string(const char* key, const std::string& fallback) const {
    return field(key) ? string(key) : fallback;
}

Vec3 JsonReader::asVec3() const {
    // As doubles first: a number past a float's range would not survive the conversion.
    auto component = [&](std::size_t i) {
        const nlohmann::json& v = (*node_)[i];
        return v.is_number() && std::fabs(v.get<double>()) <= kMaxCoordinate;
    };
    // The array and size tests come first, because component() indexes the node unchecked.
    if (!node_->is_array() || node_->size() != 3 || !component(0) || !component(1) ||
        !component(2)) {
        fail("", fmt::format("expected [x, y, z] of numbers from -{0:g} to {0:g}", kMaxCoordinate));
        return {};
    }
    return {(*node_)[0].get<float>(), (*node_)[1].get<float>(), (*node_)[2].get<float>()};
}

Vec3 JsonReader::vec3(const char* key) const {
    return child(key).asVec3();
}

Vec3 JsonReader::vec3(const char* key, Vec3 fallback) const {
    return field(key) ? vec3(key) : fallback;
}

}  // namespace hs
