#include "app/config.hpp"

#include <toml++/toml.h>

#include <cstdlib>
#include <sstream>

namespace hs {

namespace {
template <class T>
bool read(const toml::table& table, const char* section, const char* key, T& out,
          const std::string& file, std::string& error) {
    auto node = table[section][key];
    if (!node) return true;
    if (auto value = node.value<T>()) {
        out = *value;
        return true;
    }
    error = file + ": setting " + section + "." + key + " has the wrong type";
    return false;
}
}  // namespace

std::optional<Config> loadConfig(const std::filesystem::path& file, std::string& error) {
    Config config;
    toml::table table;
    try {
        table = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        std::ostringstream msg;
        msg << file.string() << ": not a valid configuration file (" << e.description()
            << " at line " << e.source().begin.line << ")";
        error = msg.str();
        return std::nullopt;
    }
    const std::string name = file.string();
    int64_t fps = config.fps;
    if (!read(table, "game", "fps", fps, name, error) ||
        !read(table, "log", "level", config.logLevel, name, error) ||
        !read(table, "game", "data_dir", config.dataDir, name, error))
        return std::nullopt;
    if (fps < 1 || fps > 1000) {
        error = name + ": setting game.fps must be between 1 and 1000";
        return std::nullopt;
    }
    config.fps = static_cast<int>(fps);
    if (config.logLevel != "info" && config.logLevel != "error" && config.logLevel != "off") {
        error = name + ": setting log.level must be \"info\", \"error\" or \"off\"";
        return std::nullopt;
    }
    return config;
}

std::filesystem::path dataDirectory(const std::string& override) {
    if (!override.empty()) return override;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "hideandseek";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "hideandseek";
}

}  // namespace hs
