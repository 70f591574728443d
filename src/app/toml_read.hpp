#pragma once
// Reading one setting of the configuration file: absent keeps the default, a value of the
// wrong type is an error naming the file and the setting.
#include <fmt/format.h>
#include <toml++/toml.h>

#include <cmath>
#include <set>
#include <string>

namespace hs {

// Every "section.key" asked for while a file is read, so that what it holds beyond them can be
// reported as unknown. Cleared by loadConfig before each file.
inline std::set<std::string, std::less<>>& settingsAskedFor() {
    static std::set<std::string, std::less<>> asked;
    return asked;
}

template <class T>
bool readSetting(const toml::table& table, const char* section, const char* key, T& out,
                 const std::string& file, std::string& error) {
    settingsAskedFor().insert(std::string(section) + "." + key);
    auto node = table[section][key];
    if (!node) return true;
    if (auto value = node.value<T>()) {
        out = *value;
        return true;
    }
    error = file + ": setting " + section + "." + key + " has the wrong type";
    return false;
}

}  // namespace hs

namespace hs {

// A number of seconds or a share: finite and within [lo, hi], or an error naming the setting.
inline bool readNumber(const toml::table& table, const char* section, const char* key, double& out,
                       double lo, double hi, const std::string& file, std::string& error) {
    if (!readSetting(table, section, key, out, file, error)) return false;
    if (std::isfinite(out) && out >= lo && out <= hi) return true;
    error = fmt::format("{}: setting {}.{} must be a number from {:g} to {:g}", file, section, key,
                        lo, hi);
    return false;
}

}  // namespace hs
