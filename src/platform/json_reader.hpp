#pragma once
// Reads a JSON document field by field, keeping the path of the field being read, so that
// every problem is reported as "FILE: FIELD: PROBLEM". The first problem stops the reading.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/math.hpp"

namespace hs {

class JsonReader {
public:
    // Metres: far beyond any scene, well inside a float's range.
    static constexpr double kMaxCoordinate = 100000;

    JsonReader(const nlohmann::json& node, std::string file, std::string path = "")
        : node_(&node), file_(std::move(file)), path_(std::move(path)) {}

    // Reads a file; nullopt with `error` set if it is missing or not JSON.
    static std::optional<nlohmann::json> parseFile(const std::string& file, std::string& error);

    bool has(const char* key) const { return node_->is_object() && node_->contains(key); }
    JsonReader child(const char* key) const;
    JsonReader item(std::size_t index) const;
    // Array length; reports a problem and returns 0 when the field is not an array.
    std::size_t size(const char* what = "an array") const;

    float number(const char* key, float min, float max) const;
    float number(const char* key, float min, float max, float fallback) const;
    int integer(const char* key, int min, int max, int fallback) const;
    std::string string(const char* key) const;
    std::string string(const char* key, const std::string& fallback) const;
    Vec3 vec3(const char* key) const;
    Vec3 vec3(const char* key, Vec3 fallback) const;
    // This node as [x, y, z].
    Vec3 asVec3() const;

    void fail(const std::string& field, const std::string& problem) const;
    bool ok() const { return errors_->empty(); }
    const std::string& error() const { return *errors_; }

private:
    JsonReader(const nlohmann::json& node, std::string file, std::string path,
               std::shared_ptr<std::string> errors)
        : node_(&node),
          file_(std::move(file)),
          path_(std::move(path)),
          errors_(std::move(errors)) {}
    std::string at(const std::string& key) const;
    const nlohmann::json* field(const char* key) const;

    const nlohmann::json* node_;
    std::string file_;
    std::string path_;
    std::shared_ptr<std::string> errors_ = std::make_shared<std::string>();
};

}  // namespace hs
