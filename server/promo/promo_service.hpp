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
#include <set>
#include <string>
#include <vector>

#include "server/http/router.hpp"
#include "server/promo/promo_catalog.hpp"
#include "server/storage/storage.hpp"

namespace hs::server {

struct PromoSettings {
    std::string folder;                // the operator's ads; empty: the shipped sample
    std::set<std::string> publishers;  // publisher ids served; empty: any
    std::string mediaBaseUrl;          // "https://ads.example.com"; empty: from the Host header
};

struct PromoCount {
    std::string proCode;
    std::string device;  // empty in a per-ad total
    std::int64_t served = 0, impressions = 0, clicks = 0, devices = 0;
};

class PromoService {
public:
    // Creates the table; throws StorageError.
    PromoService(PromoSettings settings, PromoCatalog catalog, Storage& storage);

    void addRoutes(Router& router);

    static void createSchema(Database& db);
    static void count(Database& db, const std::string& proCode, const std::string& device,
                      const std::string& action);
    // Per-ad totals, each followed by its devices, in pro_code order.
    static std::vector<PromoCount> stats(Database& db);
    // The table `admin promo-stats` prints.
    static std::string formatStats(const std::vector<PromoCount>& rows);

private:
    void fetch(Request& request, Responder responder);
    void report(Request& request, Responder responder);
    void serveMedia(const Request& request, Responder responder) const;
    // The headers every request carries; a refusal when one is missing or unusable.
    std::optional<Response> checkCaller(const Request& request) const;
    std::string mediaBase(const Request& request) const;

    PromoSettings settings_;
    PromoCatalog catalog_;
    Storage& storage_;
};

}  // namespace hs::server
