#pragma once
// Where published versions are kept: the embedded SQLite file or the Redis a cluster shares.
#include <functional>
#include <optional>
#include <string>

namespace hs::server {

class VersionStore {
public:
    virtual ~VersionStore() = default;

    // The stored version of a package (nullopt: none stored); `done` runs on any thread, with
    // ok false when the store failed. Returns false, calling nothing, when the store is too
    // busy or cannot be reached.
    using Found = std::function<void(bool ok, std::optional<std::string> version)>;
    virtual bool stored(const std::string& package, Found done) = 0;

    // Publishes a version; an empty one removes the stored version, so the configuration holds
    // again. Waits; throws StorageError. For the admin command.
    virtual void store(const std::string& package, const std::string& version) = 0;

    // False while the store cannot be reached (its refusals and failures are then a 503).
    virtual bool reachable() const { return true; }
};

}  // namespace hs::server
