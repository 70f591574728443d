#pragma once
// The published version of each package: GET /get_version.php?package=ID answers the version as
// plain text. Versions come from the configuration; `admin set-version` stores one in the
// store, which then wins over the configuration for that package.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/http/router.hpp"
#include "server/version/version_store.hpp"

namespace hs::server {

struct VersionSettings {
    // package id -> version; by default the game's own current version, so a local server
    // offers no update until one is published.
    std::map<std::string, std::string> published = {{"com.hideandseek.game", "1.0.0"}};
};

class VersionService {
public:
    VersionService(VersionSettings settings, VersionStore& store);

    void addRoutes(Router& router);
    // The configured versions change (SIGHUP); requests in flight keep the list they began with.
    void republish(VersionSettings settings);

    // Dotted decimal numbers, 1 to 32 characters: "2.7", "1.10.3".
    static bool validVersion(const std::string& version);
    // Package ids as stores write them: letters, digits, "." and "_", 1 to 128 characters.
    static bool validPackage(const std::string& package);
    // The number the game compares a valid version by: each dotted part in turn, the number so
    // far times ten plus the part ("1.0.1" is 101, "1.10" is 20, "2.0" is 20).
    static long long gameNumber(const std::string& version);

private:
    std::shared_ptr<const VersionSettings> settings() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const VersionSettings> settings_;
    VersionStore& store_;
};

}  // namespace hs::server
