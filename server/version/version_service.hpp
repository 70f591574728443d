#pragma once
// The published version of each package: GET /get_version.php?package=ID answers the version as
// plain text. Versions come from the configuration; `admin set-version` stores one in the
// database, which then wins over the configuration for that package.
#include <map>
#include <optional>
#include <string>

#include "server/http/router.hpp"
#include "server/storage/storage.hpp"

namespace hs::server {

struct VersionSettings {
    std::map<std::string, std::string> published;  // package id -> version
};

class VersionService {
public:
    // Creates the table; throws StorageError.
    VersionService(VersionSettings settings, Storage& storage);

    void addRoutes(Router& router);

    static void createSchema(Database& db);
    // An empty version removes the stored one, so the configuration holds again.
    static void store(Database& db, const std::string& package, const std::string& version);
    static std::optional<std::string> stored(Database& db, const std::string& package);

    // Dotted decimal numbers, 1 to 32 characters: "2.7", "1.10.3".
    static bool validVersion(const std::string& version);
    // Package ids as stores write them: letters, digits, "." and "_", 1 to 128 characters.
    static bool validPackage(const std::string& package);

private:
    VersionSettings settings_;
    Storage& storage_;
};

}  // namespace hs::server
