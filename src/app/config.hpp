#pragma once
// The configuration file (TOML). Every setting has a default, so the file is optional.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/ads_settings.hpp"
#include "platform/desktop/settings.hpp"
#include "platform/services/web_address.hpp"
#include "web/web_settings.hpp"

namespace hs {

// [online]: the room server of online play, and [testing] settings that shorten its clocks.
struct OnlineSettings {
    // HOST[:PORT] of one back end. Empty: 127.0.0.1:5055 in a window; headless runs play
    // offline unless a server is named, since a server makes them follow the wall clock.
    std::string server;
    std::string appId = "hideandseek";
    double connectTimeoutSeconds = 3;  // a failed attempt is retried after this long
    // Test-only: the online hide and seek clocks (10 and 180 s in a real match).
    double hideSeconds = 10;
    double seekSeconds = 180;
    // Test-only: the friends' room countdown (15 s), and how long the seeking bot keeps
    // touching a hider it has just caught before it goes for the next (0: not at all).
    double countdownSeconds = 15;
    double botRetouchSeconds = 0;
    // Test-only: how long a silent connection is kept (0: the standard 12 to 15 s).
    double peerTimeoutSeconds = 0;
};

// [social]: the back end's web address for accounts, sign-in and the cloud database.
struct SocialConfig {
    std::string url = "http://127.0.0.1:8080";
};

struct Config {
    int fps = 60;                                    // simulated frame rate of headless runs
    std::string logLevel = "info";                   // "info", "error" or "off"
    std::string dataDir;                             // empty: the XDG data directory
    std::string packageId = "com.hideandseek.game";  // [device] package_id
    AdsSettings ads;                                 // [ads] and [native_ads]
    WebSettings web;                                 // [leaderboard] and [version]
    // [ads] auto_close: shown ads close by themselves after this many seconds in headless
    // runs (the player closes them in a window).
    double adAutoCloseSeconds = 3;
    DesktopSettings desktop;  // [window], [graphics], [audio] and [keys]
    OnlineSettings online;
    SocialConfig social;
    TlsSettings tls;  // [tls] ca_file: authorities trusted for https:// besides the system's
    // The web addresses the file sets itself ("social.url", "leaderboard.server", ...); the
    // others follow the back end that --server or [online] server names.
    std::set<std::string> webAddressesGiven;
    // The file sets the window's size or full screen: what the player last had is not used.
    bool windowGiven = false;
    std::vector<std::string> warnings;  // settings the file holds that the game does not know
};

// Reads `file` over the defaults. On failure returns nullopt with `error` naming the file,
// the setting and the problem.
std::optional<Config> loadConfig(const std::filesystem::path& file, std::string& error);

// Where saved progress lives: `override` if given, else $XDG_DATA_HOME/hideandseek, else
// ~/.local/share/hideandseek.
std::filesystem::path dataDirectory(const std::string& override);
// Where rebuildable files (navigation meshes) live: inside the data directory when one is
// named (a run given a folder keeps to it), else $XDG_CACHE_HOME/hideandseek, else
// ~/.cache/hideandseek.
std::filesystem::path cacheDirectory(const std::string& dataDirOverride);
// The player's own configuration file: $XDG_CONFIG_HOME/hideandseek/config.toml, else
// ~/.config/hideandseek/config.toml. Read when it exists and --config names no other.
std::filesystem::path playerConfigFile();

// The relay's port and the web services' port of a back end named by its host alone.
constexpr int kDefaultRelayPort = 5055;
constexpr int kDefaultWebPort = 8080;

// Splits "HOST[:PORT]" (the host may be a name or an IPv4 address; the port 1 to 65535,
// kDefaultRelayPort when left out).
bool parseServerAddress(const std::string& text, std::string& host, int& port);

// Points the web services the file did not set at `host`'s back end (http, kDefaultWebPort).
void followServer(Config& config, const std::string& host);

}  // namespace hs
