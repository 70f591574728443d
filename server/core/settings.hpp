#pragma once
// Settings every service shares: where the server listens and keeps its data.
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <toml++/toml.h>
#include <CLI/CLI.hpp>

#include "server/redis/redis_client.hpp"

namespace hs::server {

struct ServerSettings {
    std::string bind = "127.0.0.1";  // loopback unless the operator says otherwise
    std::filesystem::path dataDir;
    std::string logLevel = "info";
    // Where the services keep what they share: the embedded SQLite file in the data directory
    // when empty, else the Redis that several server processes share.
    std::optional<RedisAddress> redis;
};

// Every section and key the settings readers look for, noted as they look, so that one nobody
// reads is an error rather than silently ignored: a mistyped `[leaderbord] write_code` would
// otherwise leave the development codes in force.
class KnownSettings {
public:
    // Notes `[section] key` with its type, default and range as text (for --list-settings);
    // the key "*" takes any key of the section.
    static void note(std::string_view section, std::string_view key, std::string about = "");
    // "integer 8080", "string \"127.0.0.1\"": the type and default of a setting as text.
    template <typename T>
    static std::string describe(const T& value) {
        if constexpr (std::is_same_v<T, bool>)
            return value ? "boolean true" : "boolean false";
        else if constexpr (std::is_integral_v<T>)
            return "integer " + std::to_string(value);
        else if constexpr (std::is_floating_point_v<T>)
            return "number " + fmt::format("{}", value);
        else
            return "string \"" + std::string(value) + "\"";
    }
    // "" when every section and key of `config` was noted; otherwise the first unknown one
    // and the nearest known name ("unknown section [leaderbord]: did you mean [leaderboard]?").
    static std::string unknownIn(const toml::table& config);
    // Every setting noted, as "[section] key: type default, range" lines in order.
    static std::string list();
};

// A setting that a flag, the config file or the default gives, in that order of precedence.
template <typename T>
struct Setting {
    T value;
    std::optional<T> flag;

    explicit Setting(T defaultValue) : value(std::move(defaultValue)) {}
    // Takes `table.key` when present and of the right type; false with `error` set otherwise.
    bool read(const toml::table* table, std::string_view section, std::string_view key,
              std::string& error) {
        KnownSettings::note(section, key, KnownSettings::describe(value));
        if (table)
            if (const toml::node* node = table->get(key)) {
                std::optional<T> v = node->value<T>();
                if (!v) {
                    error = "[" + std::string(section) + "] " + std::string(key) + ": wrong type";
                    return false;
                }
                value = *v;
            }
        if (flag) value = *flag;
        return true;
    }
};

// The data directory when neither flag nor config names one.
std::filesystem::path defaultDataDir();

}  // namespace hs::server
