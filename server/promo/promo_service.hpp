#pragma once
// The cross-promotion ad server, in the wire form the game's native ads use. Parameters come
// as request headers:
//   GET /api/app_get         publisherID, deviceId, creative, placementID, appPackage
//                            -> {"msg": "Success", "creative_img", "creative_video",
//                                "click_url", "pro_code"}
//   GET /api/app_statistics  publisherID, deviceId, action (impression|click), proCode,
//                            appPackage -> "Recorded"
//   GET /promo/media/{pro_code}  the ad's picture
// Every ad served, shown and clicked is counted per ad and device.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/core/throttled_log.hpp"
#include "server/http/address_write_limit.hpp"
#include "server/http/router.hpp"
#include "server/promo/promo_catalog.hpp"
#include "server/promo/promo_store.hpp"

namespace hs::server {

struct PromoSettings {
    std::string folder;                // the operator's ads; empty: the shipped sample
    std::set<std::string> publishers;  // publisher ids served; empty: any
    std::string mediaBaseUrl;          // "https://ads.example.com"; empty: from the Host header
    // Ads served, shown and clicked are counted per device, a row for each new device id.
    double recordsPerAddressPerMinute = 120;
    // Rows of (ad, device, action) kept in all; past it, new devices count in their ad's
    // total only.
    std::size_t maxDeviceRows = 100000;
};

class PromoService {
public:
    PromoService(PromoSettings settings, PromoCatalog catalog, PromoStore& store, Metrics& metrics);

    void addRoutes(Router& router);
    // The ads change (SIGHUP reads the folder again); requests in flight keep the old ones.
    void replaceCatalog(PromoCatalog catalog);
    // The table `admin promo-stats` prints.
    static std::string formatStats(const std::vector<PromoCount>& rows);

private:
    void fetch(Request& request, Responder responder);
    void report(Request& request, Responder responder);
    void serveMedia(const Request& request, Responder responder) const;
    // The headers every request carries; a refusal when one is missing or unusable.
    std::optional<Response> checkCaller(const Request& request) const;
    std::string mediaBase(const Request& request) const;
    Response notCounted() const;
    // The store's answer to a count, as `answer` or the refusal; tells the operator when
    // the device rows are full.
    void counted(PromoStore::Counted counted, Responder& responder, Response answer);

    std::shared_ptr<const PromoCatalog> catalog() const;

    PromoSettings settings_;
    mutable std::mutex catalogMutex_;
    std::shared_ptr<const PromoCatalog> catalog_;
    PromoStore& store_;
    AddressWriteLimit writeLimit_;
    Counter& inTotalOnly_;
    ThrottledLog fullLog_;
};

}  // namespace hs::server
