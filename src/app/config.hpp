#pragma once
// The configuration file (TOML). Every setting has a default, so the file is optional.
#include <filesystem>
#include <optional>
#include <string>

#include "ads/ads_settings.hpp"
#include "platform/desktop/settings.hpp"

namespace hs {

struct Config {
    int fps = 60;                                    // simulated frame rate of headless runs
    std::string logLevel = "info";                   // "info", "error" or "off"
    std::string dataDir;                             // empty: the XDG data directory
    std::string packageId = "com.hideandseek.game";  // [device] package_id
    AdsSettings ads;                                 // [ads] and [native_ads]
    // [ads] auto_close: shown ads close by themselves after this many seconds in headless
    // runs (the player closes them in a window).
    double adAutoCloseSeconds = 3;
    DesktopSettings desktop;  // [window], [graphics], [audio] and [keys]
};

// Reads `file` over the defaults. On failure returns nullopt with `error` naming the file,
// the setting and the problem.
std::optional<Config> loadConfig(const std::filesystem::path& file, std::string& error);

// Where saved progress lives: `override` if given, else $XDG_DATA_HOME/hideandseek, else
// ~/.local/share/hideandseek.
std::filesystem::path dataDirectory(const std::string& override);

}  // namespace hs
