#pragma once
// Published versions in the server's SQLite file.
#include "server/storage/storage.hpp"
#include "server/version/version_store.hpp"

namespace hs::server {

class SqliteVersionStore final : public VersionStore {
public:
    // Creates the table; throws StorageError.
    explicit SqliteVersionStore(Storage& storage);

    bool stored(const std::string& package, Found done) override;
    void store(const std::string& package, const std::string& version) override;

private:
    Storage& storage_;
};

}  // namespace hs::server
