#pragma once
// The ad counts in the server's SQLite file.
#include <atomic>

#include "server/promo/promo_store.hpp"
#include "server/storage/storage.hpp"

namespace hs::server {

class SqlitePromoStore final : public PromoStore {
public:
    // Creates the table; throws StorageError.
    explicit SqlitePromoStore(Storage& storage);

    bool count(const std::string& proCode, const std::string& device, const std::string& action,
               std::size_t maxDeviceRows, std::function<void(Counted)> done) override;
    std::vector<PromoCount> stats() override;

private:
    Storage& storage_;
    std::atomic<std::size_t> rows_{0};  // of promo_counts, counted as they are written
};

}  // namespace hs::server
