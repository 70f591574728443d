#pragma once
// Where the ads served, shown and clicked are counted, per ad and device.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hs::server {

struct PromoCount {
    std::string proCode;
    std::string device;  // empty in a per-ad total
    std::int64_t served = 0, impressions = 0, clicks = 0, devices = 0;
};

class PromoStore {
public:
    virtual ~PromoStore() = default;

    // Counts one "served", "impression" or "click"; `done` runs once it is stored, on any
    // thread, with false when it failed. Returns false, calling nothing, when the store is too
    // busy or cannot be reached.
    virtual bool count(const std::string& proCode, const std::string& device,
                       const std::string& action, std::function<void(bool ok)> done) = 0;

    // Per-ad totals, each followed by its devices, in pro_code then device order. Waits;
    // throws StorageError. For the admin command.
    virtual std::vector<PromoCount> stats() = 0;

    // False while the store cannot be reached (its refusals and failures are then a 503).
    virtual bool reachable() const { return true; }

protected:
    // Adds a device's row and its ad's total row (made when the ad is new) to `rows`.
    static void addRow(std::vector<PromoCount>& rows, std::size_t& total, PromoCount row);
};

}  // namespace hs::server
