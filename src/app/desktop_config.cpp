/*
 * Reads the window, graphics, audio and key settings from a parsed TOML table over the values
 * already in the output struct. The steps are chained with &&, so the first one that fails ends
 * the reading and its message is the one reported. Settings read before the failure stay changed
 * in the struct, so it is complete only when the result is true.
 */
#include "app/desktop_config.hpp"

#include "app/toml_read.hpp"

#include "platform/desktop/font.hpp"
#include "platform/desktop/key_bindings.hpp"

namespace hs {

namespace {

bool readInt(const toml::table& table, const char* section, const char* key, int& out, int lo,
             int hi, const std::string& file, std::string& error) {
    int64_t v = out;
    if (!readSetting(table, section, key, v, file, error)) return false;
    // The range is tested on the 64-bit value, before the narrowing cast. Cast first, 4294967296
    // would become 0 and pass as a valid shadow_map_size.
    if (v < lo || v > hi) {
        error = file + ": setting " + section + "." + key + " must be between " +
                std::to_string(lo) + " and " + std::to_string(hi);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Each action named in the table replaces that action's whole list of keys, and actions not named
// keep the keys they had. A single string is treated as a list of one.
bool readKeys(const toml::table& table, const std::string& file, DesktopSettings& out,
              std::string& error) {
    const toml::table* keys = table["keys"].as_table();
    if (!keys) return true;
    for (auto& [action, node] : *keys) {
        std::vector<std::string> names;
        const std::string setting = "keys." + std::string(action.str());
        if (auto one = node.value<std::string>()) {
            names.push_back(*one);
        } else if (const toml::array* list = node.as_array()) {
            for (auto& item : *list) {
                auto name = item.value<std::string>();
                if (!name) {
                    error = file + ": setting " + setting + " must list key names as strings";
                    return false;
                }
                names.push_back(*name);
            }
        } else {
            error = file + ": setting " + setting + " must be a key name or a list of them";
            return false;
        }
        out.keys[std::string(action.str())] = names;
    }
    std::string problem;
    // The check runs on the merged map, after all replacements, so the configured keys are judged
    // together with the defaults that remain.
    if (!KeyBindings::make(out.keys, problem)) {
        error = file + ": " + problem;
        return false;
    }
    return true;
}

// A configured font is checked when the file is read, so a run without a window refuses it
// as one with a window would, before anything starts.
bool checkFont(const std::string& font, const std::string& file, std::string& error) {
    if (font.empty()) return true;
    std::string problem;
    const std::string found = Font::locate(font, problem);
    if (!found.empty() && Font::load(found, problem)) return true;
    error = file + ": " + problem;
    return false;
}

// The match is exact, including case. The list for the message grows as choices are rejected, so
// it is complete when the loop ends: a wrong msaa value reports "auto", "on", "off".
bool checkChoice(const std::string& value, std::initializer_list<const char*> choices,
                 const std::string& file, const char* setting, std::string& error) {
    std::string listed;
    for (const char* c : choices) {
        if (value == c) return true;
        listed += std::string(listed.empty() ? "" : ", ") + "\"" + c + "\"";
    }
    error = file + ": setting " + setting + " must be one of " + listed;
    return false;
}

// Runs after readInt has limited the size to 0 to 8192, so what it adds is the refusal of 1 to
// 255.
bool checkShadowMap(int size, const std::string& file, std::string& error) {
    if (size == 0 || size >= 256) return true;
    error = file +
            ": setting graphics.shadow_map_size must be 0 (chosen by the driver) or between 256 "
            "and 8192";
    return false;
}

}  // namespace

bool readDesktopSettings(const toml::table& table, const std::string& file, DesktopSettings& out,
                         std::string& error) {
    return readInt(table, "window", "width", out.width, 320, 7680, file, error) &&
           readInt(table, "window", "height", out.height, 240, 4320, file, error) &&
           readSetting(table, "window", "fullscreen", out.fullscreen, file, error) &&
           readSetting(table, "window", "vsync", out.vsync, file, error) &&
           readSetting(table, "graphics", "shadows", out.shadows, file, error) &&
           readInt(table, "graphics", "shadow_map_size", out.shadowMapSize, 0, 8192, file, error) &&
           checkShadowMap(out.shadowMapSize, file, error) &&
           readSetting(table, "graphics", "font", out.fontFile, file, error) &&
           readSetting(table, "graphics", "msaa", out.msaa, file, error) &&
           checkChoice(out.msaa, {"auto", "on", "off"}, file, "graphics.msaa", error) &&
           readSetting(table, "audio", "enabled", out.audio, file, error) &&
           readKeys(table, file, out, error) && checkFont(out.fontFile, file, error);
}

}  // namespace hs
