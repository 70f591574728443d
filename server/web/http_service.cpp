#include "server/web/http_service.hpp"

#include <filesystem>
#include <future>
#include <iostream>

#include "server/core/log.hpp"
#include "server/core/private_files.hpp"
#include "server/web/web_config.hpp"

namespace hs::server {

HttpService::HttpService() = default;

HttpService::~HttpService() {
    stop();
}

void HttpService::addOptions(CLI::App& app) {
    app.add_option("--http-port", portSetting_.flag,
                   "TCP port of the HTTP and WebSocket services; 0 picks a free port ([http] "
                   "port; default 8080)")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--allow-dev-codes", allowDevCodes_.flag,
                 "serve the leaderboard with the development codes, which every copy of the game "
                 "knows, also on an address other than loopback ([leaderboard] allow_dev_codes)");
}

void HttpService::addAdminCommands(AdminCommands& admin) {
    CLI::App* codes =
        admin.add("leaderboard-codes", "print the leaderboard's write and read codes in force",
                  [this](const ServerSettings& s) { return leaderboardCodes(s); });
    codes->add_flag("--new", newCodes_,
                    "make a fresh random pair for a real deployment and keep it in the data "
                    "directory (it then wins over the config file)");
    CLI::App* version = admin.add("set-version",
                                  "publish VERSION for PACKAGE on the version endpoint (an empty "
                                  "VERSION returns to the config file's)",
                                  [this](const ServerSettings& s) { return setVersion(s); });
    version->add_option("PACKAGE", package_, "package id, such as com.hideandseek.game")
        ->required();
    version
        ->add_option("VERSION", version_,
                     "dotted numbers, such as 1.0.1 (the game reads it as 101, above 1.0.0's "
                     "100, so players of 1.0.0 see the update prompt)")
        ->required();
    CLI::App* remove =
        admin.add("leaderboard-remove",
                  "take the entries shown as NAME off the leaderboard of the codes in force (a "
                  "running server stops listing them within seconds)",
                  [this](const ServerSettings& s) { return leaderboardRemove(s); });
    remove->add_option("NAME", entryName_, "the name as the top list shows it")->required();
    admin.add("promo-stats", "print the ads served, shown and clicked, per ad and device",
              [this](const ServerSettings& s) { return promoStats(s); });
    accountsAdmin_.addTo(admin);
    backupAdmin_.addTo(admin);
}

bool HttpService::configure(const toml::table& config, const ServerSettings& server,
                            std::string& error) {
    const toml::table* table = config["http"].as_table();
    if (!portSetting_.read(table, "http", "port", error)) return false;
    if (portSetting_.value < 0 || portSetting_.value > 65535) {
        error = "[http] port: " + std::to_string(portSetting_.value) + " is not 0 to 65535";
        return false;
    }
    if (!readWebSettings(config, settings_, error) ||
        !allowDevCodes_.read(config["leaderboard"].as_table(), "leaderboard", "allow_dev_codes",
                             error))
        return false;
    settings_.allowDevCodes = allowDevCodes_.value;
    settings_.http.bind = server.bind;
    settings_.http.port = static_cast<std::uint16_t>(portSetting_.value);
    dataDir_ = server.dataDir.string();
    redis_ = server.redis;
    return true;
}

// The published versions and the ads folder; the rest needs a restart.
bool HttpService::reload(const toml::table& config, std::string& error) {
    WebSettings fresh;
    if (!readWebSettings(config, fresh, error)) return false;
    return !web_ || web_->reload(fresh, error);
}

bool HttpService::start() {
    auto log = serviceLog("http");
    try {
        web_ = std::make_unique<WebServices>(settings_, dataDir_, serverMetrics(), redis_);
    } catch (const std::exception& e) {
        log->error("{}", e.what());
        return false;
    }
    std::string error;
    if (!web_->start(error)) {
        log->error("{}", error);
        web_.reset();
        return false;
    }
    return true;
}

std::string HttpService::endpoint() const {
    return web_ ? web_->address() : std::string();
}

void HttpService::stop() {
    // A second call finds web_ null and does nothing, so the destructor may follow an explicit
    // stop.
    if (web_) web_->stop();
    web_.reset();
}

int HttpService::leaderboardCodes(const ServerSettings& server) const {
    std::string dir = server.dataDir.string();
    std::string error;
    if (newCodes_) {
        LeaderboardCodes fresh = randomCodes();
        if (!makePrivateDirectory(dir, error) || !writeCodesFile(dir, fresh, error)) {
            std::cerr << "hideandseek-server: " << error << "\n";
            return 1;
        }
        std::cout << formatCodes(fresh);
        std::cerr << "kept in " << codesFile(dir)
                  << "; restart the server, and give the game these codes in its [leaderboard] "
                     "settings\n";
        return 0;
    }
    auto stored = readCodesFile(dir, error);
    if (!error.empty()) {
        std::cerr << "hideandseek-server: " << error << "\n";
        return 1;
    }
    std::cout << formatCodes(stored ? *stored : settings_.leaderboard.codes);
    return 0;
}

int HttpService::leaderboardRemove(const ServerSettings& server) const {
    try {
        std::string dir = server.dataDir.string(), error;
        auto stored = readCodesFile(dir, error);
        if (!error.empty()) throw std::runtime_error(error);
        WebStores stores(dir, server.redis, 1);
        LeaderboardStore& board = stores.leaderboard();
        std::int64_t removed =
            board.remove(board.open(stored ? *stored : settings_.leaderboard.codes), entryName_);
        if (removed == 0) {
            std::cerr << "hideandseek-server: the leaderboard has no entry shown as \""
                      << entryName_ << "\"\n";
            return 1;
        }
        std::cout << removed << (removed == 1 ? " entry" : " entries") << " of \"" << entryName_
                  << "\" removed\n";
    } catch (const std::exception& e) {
        std::cerr << "hideandseek-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int HttpService::setVersion(const ServerSettings& server) const {
    if (!VersionService::validPackage(package_)) {
        std::cerr << "hideandseek-server: package \"" << package_
                  << "\": letters, digits, \".\" and \"_\" only\n";
        return 2;
    }
    if (!version_.empty() && !VersionService::validVersion(version_)) {
        std::cerr << "hideandseek-server: version \"" << version_
                  << "\": dotted numbers such as 2.7\n";
        return 2;
    }
    try {
        std::string error;
        if (!makePrivateDirectory(server.dataDir, error)) throw std::runtime_error(error);
        WebStores stores(server.dataDir.string(), server.redis, 1);
        if (!version_.empty()) warnIfNotNewer(stores.versions());
        stores.versions().store(package_, version_);
    } catch (const std::exception& e) {
        std::cerr << "hideandseek-server: " << e.what() << "\n";
        return 1;
    }
    if (version_.empty())
        std::cout << package_ << ": the stored version is removed\n";
    else
        std::cout << package_ << " " << version_ << "\n";
    return 0;
}

// The game prompts only for a version whose number (VersionService::gameNumber) is above the
// one it has, and "2.0" (20) is below "1.0.0" (100): say so before players miss the update.
void HttpService::warnIfNotNewer(VersionStore& store) const {
    std::promise<std::optional<std::string>> found;
    if (!store.stored(package_, [&](bool ok, std::optional<std::string> v) {
            found.set_value(ok ? v : std::nullopt);
        }))
        found.set_value(std::nullopt);
    std::optional<std::string> current = found.get_future().get();
    if (!current)
        if (auto configured = settings_.versions.published.find(package_);
            configured != settings_.versions.published.end())
            current = configured->second;
    const long long number = VersionService::gameNumber(version_);
    std::cout << "the game compares " << version_ << " as " << number << "\n";
    if (!current) return;
    const long long before = VersionService::gameNumber(*current);
    if (number > before) return;
    // The current version with its last part one higher reads one higher.
    const std::size_t last = current->rfind('.') + 1;
    const std::string tail = current->substr(last);
    std::cerr << "warning: " << version_ << " (" << number << ") is not newer than " << *current
              << " (" << before << ") in the game's reading: players of " << *current
              << " will not be offered the update";
    if (tail.size() < 10) {
        const std::string next = current->substr(0, last) + std::to_string(std::stoll(tail) + 1);
        std::cerr << "; " << next << " (" << VersionService::gameNumber(next) << ") would be";
    }
    std::cerr << "\n";
}

int HttpService::promoStats(const ServerSettings& server) const {
    try {
        WebStores stores(server.dataDir.string(), server.redis, 1);
        std::cout << PromoService::formatStats(stores.promo().stats());
    } catch (const std::exception& e) {
        std::cerr << "hideandseek-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hs::server
