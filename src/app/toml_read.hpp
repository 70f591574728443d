#pragma once
// Reading one setting of the configuration file: absent keeps the default, a value of the
// wrong type is an error naming the file and the setting.
#include <toml++/toml.h>

#include <string>

namespace hs {

template <class T>
bool readSetting(const toml::table& table, const char* section, const char* key, T& out,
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

}  // namespace hs
