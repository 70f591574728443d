#include "app/config.hpp"

#include "app/toml_read.hpp"

#include <toml++/toml.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "app/desktop_config.hpp"

namespace hs {

namespace {

constexpr double kMaxDelay = 3600;  // seconds: longer ad delays or clocks are typing mistakes

// One line per setting or section the file holds that nothing reads: a misspelt key would
// otherwise be ignored without a word. [keys] names actions, which its reader checks itself.
std::vector<std::string> unknownSettings(const toml::table& table, const std::string& file) {
    const auto& asked = settingsAskedFor();
    std::vector<std::string> warnings;
    for (auto& [section, node] : table) {
        const std::string name(section.str());
        const toml::table* keys = node.as_table();
        // The names are sorted, so the first one not below "ads." shows whether any setting of
        // [ads] was asked for: it either begins with "ads." or there is none. The dot keeps a
        // section "ad" from matching "ads.app_id".
        const auto prefix = asked.lower_bound(name + ".");
        const bool known =
            prefix != asked.end() && prefix->compare(0, name.size() + 1, name + ".") == 0;
        // A value outside any section has no table and is reported as a setting, even if its name
        // is that of a known section.
        if (!keys || !known) {
            warnings.push_back(fmt::format("{}: unknown {} {} (ignored)", file,
                                           keys ? "section" : "setting",
                                           keys ? "[" + name + "]" : name));
            continue;
        }
        if (name == "keys") continue;
        for (auto& [key, value] : *keys)
            if (!asked.count(name + "." + std::string(key.str())))
                warnings.push_back(
                    fmt::format("{}: unknown setting {}.{} (ignored)", file, name, key.str()));
    }
    return warnings;
}

// The web addresses of the back end, by setting name.
std::vector<std::pair<const char*, std::string*>> webAddresses(Config& config) {
    return {{"social.url", &config.social.url},
            {"leaderboard.server", &config.web.leaderboardServer},
            {"version.server", &config.web.versionServer},
            {"native_ads.server", &config.ads.nativeAdServer}};
}

// Every web address http or https with a host, its trailing "/" removed; notes which the
// file set.
bool checkWebAddresses(const toml::table& table, Config& config, const std::string& file,
                       std::string& error) {
    for (auto& [setting, address] : webAddresses(config)) {
        const std::string name = setting;
        if (table.at_path(name)) config.webAddressesGiven.insert(name);
        while (!address->empty() && address->back() == '/') address->pop_back();
        if (!parseWebAddress(*address)) {
            error = file + ": setting " + name + " must be an http:// or https:// address";
            return false;
        }
    }
    return true;
}

// [tls] ca_file must be a file the game can read: a typo would otherwise fail every sign-in.
bool readTlsSettings(const toml::table& table, Config& config, const std::string& file,
                     std::string& error) {
    if (!readSetting(table, "tls", "ca_file", config.tls.caFile, file, error)) return false;
    if (config.tls.caFile.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(config.tls.caFile, ec) ||
        ::access(config.tls.caFile.c_str(), R_OK) != 0) {
        error = file + ": setting tls.ca_file: " + config.tls.caFile + " is not a readable file";
        return false;
    }
    return true;
}

bool readAdSettings(const toml::table& table, Config& config, const std::string& file,
                    std::string& error) {
    AdsSettings& ads = config.ads;
    LocalAdSettings& local = ads.local;
    if (!readSetting(table, "device", "package_id", config.packageId, file, error) ||
        !readSetting(table, "ads", "video_ads_id", ads.videoAdsId, file, error) ||
        !readSetting(table, "ads", "app_id", ads.admobAppId, file, error) ||
        !readSetting(table, "ads", "loading_unit", ads.admobInterLoading, file, error) ||
        !readSetting(table, "ads", "interstitial_unit", ads.admobInter, file, error) ||
        !readSetting(table, "ads", "banner_unit", ads.admobBanner, file, error) ||
        !readSetting(table, "ads", "scene_loader_unit", ads.sceneLoaderInter, file, error) ||
        !readSetting(table, "ads", "test_ads", ads.testAds, file, error) ||
        !readSetting(table, "ads", "interstitial_test_unit", ads.admobInterTestId, file, error) ||
        !readSetting(table, "ads", "banner_test_unit", ads.admobBannerTestId, file, error) ||
        !readNumber(table, "ads", "load_delay", local.loadDelaySeconds, 0, kMaxDelay, file,
                    error) ||
        !readNumber(table, "ads", "fill_rate", local.fillRate, 0, 1, file, error) ||
        !readNumber(table, "ads", "auto_close", config.adAutoCloseSeconds, 0, kMaxDelay, file,
                    error) ||
        !readNumber(table, "ads", "video_seconds", local.videoSeconds, 0, kMaxDelay, file, error) ||
        !readNumber(table, "ads", "full_screen_cap", local.fullScreenCapSeconds, 0, kMaxDelay, file,
                    error) ||
        !readSetting(table, "native_ads", "server", ads.nativeAdServer, file, error) ||
        !readSetting(table, "native_ads", "publisher_id", ads.publisherId, file, error))
        return false;
    return true;
}

bool readWebSettings(const toml::table& table, WebSettings& web, const std::string& file,
                     std::string& error) {
    if (!readSetting(table, "leaderboard", "server", web.leaderboardServer, file, error) ||
        !readSetting(table, "leaderboard", "write_code", web.leaderboardWriteCode, file, error) ||
        !readSetting(table, "leaderboard", "read_code", web.leaderboardReadCode, file, error) ||
        !readSetting(table, "version", "server", web.versionServer, file, error) ||
        !readSetting(table, "version", "store_link", web.storeLink, file, error))
        return false;
    return true;
}

bool readOnlineSettings(const toml::table& table, OnlineSettings& online, const std::string& file,
                        std::string& error) {
    if (!readSetting(table, "online", "server", online.server, file, error) ||
        !readSetting(table, "online", "app_id", online.appId, file, error) ||
        !readNumber(table, "online", "connect_timeout", online.connectTimeoutSeconds, 0.01, 60,
                    file, error) ||
        !readNumber(table, "testing", "online_hide_seconds", online.hideSeconds, 0.01, kMaxDelay,
                    file, error) ||
        !readNumber(table, "testing", "online_seek_seconds", online.seekSeconds, 0.01, kMaxDelay,
                    file, error) ||
        !readNumber(table, "testing", "friends_countdown_seconds", online.countdownSeconds, 0.01,
                    kMaxDelay, file, error) ||
        !readNumber(table, "testing", "bot_retouch_seconds", online.botRetouchSeconds, 0, kMaxDelay,
                    file, error) ||
        !readNumber(table, "testing", "peer_timeout_seconds", online.peerTimeoutSeconds, 0, 60,
                    file, error))
        return false;
    std::string host;
    int port = 0;
    if (!online.server.empty() && !parseServerAddress(online.server, host, port)) {
        error = file + ": setting online.server must be HOST or HOST:PORT";
        return false;
    }
    return true;
}

}  // namespace

bool parseServerAddress(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        host = text;
        port = kDefaultRelayPort;
        return !host.empty() && host.find_first_of("/@ ") == std::string::npos;
    }
    if (colon == 0 || colon + 1 == text.size()) return false;
    const std::string digits = text.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(digits);
    host = text.substr(0, colon);
    return port >= 1 && port <= 65535;
}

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
    settingsAskedFor().clear();
    settingsAskedFor().insert("keys.");  // actions, checked by the key bindings
    int64_t fps = config.fps;
    if (!readSetting(table, "game", "fps", fps, name, error) ||
        !readSetting(table, "log", "level", config.logLevel, name, error) ||
        !readSetting(table, "game", "data_dir", config.dataDir, name, error))
        return std::nullopt;
    if (fps < 1 || fps > 1000) {
        error = name + ": setting game.fps must be between 1 and 1000";
        return std::nullopt;
    }
    config.fps = static_cast<int>(fps);
    if (!readAdSettings(table, config, name, error)) return std::nullopt;
    if (!readWebSettings(table, config.web, name, error)) return std::nullopt;
    if (!readOnlineSettings(table, config.online, name, error)) return std::nullopt;
    if (!readSetting(table, "social", "url", config.social.url, name, error) ||
        !checkWebAddresses(table, config, name, error) ||
        !readTlsSettings(table, config, name, error))
        return std::nullopt;
    if (!readDesktopSettings(table, name, config.desktop, error)) return std::nullopt;
    if (const auto* window = table["window"].as_table())
        config.windowGiven = window->contains("width") || window->contains("height") ||
                             window->contains("fullscreen");
    if (config.logLevel != "info" && config.logLevel != "error" && config.logLevel != "off") {
        error = name + ": setting log.level must be \"info\", \"error\" or \"off\"";
        return std::nullopt;
    }
    config.warnings = unknownSettings(table, name);
    return config;
}

void followServer(Config& config, const std::string& host) {
    const std::string base = "http://" + host + ":" + std::to_string(kDefaultWebPort);
    for (auto& [setting, address] : webAddresses(config))
        if (!config.webAddressesGiven.count(setting)) *address = base;
}

// The override is returned as given, with no program folder added. Otherwise XDG_DATA_HOME comes
// first, then HOME, then the current directory; HOME=/home/user gives
// /home/user/.local/share/hideandseek. A variable that is set but empty counts as unset. Nothing
// is created here.
std::filesystem::path dataDirectory(const std::string& override) {
    if (!override.empty()) return override;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "hideandseek";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "hideandseek";
}

std::filesystem::path playerConfigFile() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "hideandseek" / "config.toml";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config" / "hideandseek" /
           "config.toml";
}

std::filesystem::path cacheDirectory(const std::string& dataDirOverride) {
    if (!dataDirOverride.empty()) return dataDirOverride;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "hideandseek";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".cache" / "hideandseek";
}

}  // namespace hs
