#pragma once
// Where the ads served, shown and clicked are counted, per ad and device.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hs::server {

struct PromoCount {
    std::string proCode;
    std::string device;  // empty in a per-ad total; kMoreDevices for the counts kept in it only
    std::int64_t served = 0, impressions = 0, clicks = 0, devices = 0;
};

// The counts of devices that came once the store kept as many device rows as it may.
inline constexpr const char* kMoreDevices = "(more devices)";

class PromoStore {
public:
    virtual ~PromoStore() = default;

    enum class Counted { Failed, PerDevice, InTotalOnly };
    // Counts one "served", "impression" or "click" for the ad and the device. Once the store
    // holds `maxDeviceRows` rows of (ad, device, action), a new one is counted in its ad's
    // total only (InTotalOnly): made-up device ids cannot make it grow without end. `done`
    // runs once it is stored, on any thread. Returns false, calling nothing, when the store is
    // too busy or cannot be reached.
    virtual bool count(const std::string& proCode, const std::string& device,
                       const std::string& action, std::size_t maxDeviceRows,
                       std::function<void(Counted)> done) = 0;

    // Per-ad totals, each followed by its devices, in pro_code then device order. Waits;
    // throws StorageError. For the admin command.
    virtual std::vector<PromoCount> stats() = 0;

    // False while the store cannot be reached (its refusals and failures are then a 503).
    virtual bool reachable() const { return true; }

protected:
    // Adds a device's row and its ad's total row (made when the ad is new) to `rows`; the row
    // of kMoreDevices adds to the counts but not to the devices.
    static void addRow(std::vector<PromoCount>& rows, std::size_t& total, PromoCount row);
};

}  // namespace hs::server
