#include "server/promo/promo_service.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <random>

#include "server/core/log.hpp"
#include "server/http/percent.hpp"

namespace hs::server {

namespace {

constexpr std::size_t kMaxHeaderValue = 128;

// A header value the service may store: present, short, printable text.
std::optional<std::string> headerText(const Request& request, std::string_view name) {
    auto value = request.header(name);
    if (!value || value->empty() || value->size() > kMaxHeaderValue) return std::nullopt;
    for (unsigned char c : *value)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    if (!validUtf8(*value)) return std::nullopt;
    return std::string(*value);
}

Response missing(std::string_view header) {
    return Response::error(400, "bad_request",
                           fmt::format("the \"{}\" header is missing or unusable", header));
}

unsigned randomNumber() {
    // One engine per thread, seeded on first use, so concurrent requests share no generator state
    // and need no lock.
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<unsigned>(engine());
}

// Host names and literal addresses with an optional port; nothing that could end a URL early.
bool plainHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    // Characters such as "/", "?", "#" and "@" are refused because the host is pasted into the
    // picture's URL, where they would change its meaning.
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

}  // namespace

PromoService::PromoService(PromoSettings settings, PromoCatalog catalog, PromoStore& store,
                           Metrics& metrics)
    : settings_(std::move(settings)),
      catalog_(std::make_shared<const PromoCatalog>(std::move(catalog))),
      store_(store),
      writeLimit_("promo", settings_.recordsPerAddressPerMinute, metrics),
      inTotalOnly_(metrics.counter(
          "storage_rows_capped_total",
          "Writes without an account kept in a total only: the rows they would add are full",
          {{"service", "promo"}})),
      fullLog_(serviceLog("promo")) {}

std::string PromoService::formatStats(const std::vector<PromoCount>& rows) {
    if (rows.empty()) return "no ads served yet\n";
    std::string out = fmt::format("{:<32} {:>8} {:>12} {:>8} {:>8}\n", "ad / device", "served",
                                  "impressions", "clicks", "devices");
    for (const auto& r : rows) {
        // An empty device marks an ad's total row. Device rows are indented by two and padded to
        // 30, which keeps their numbers under the 32-wide first column.
        if (r.device.empty())
            out += fmt::format("{:<32} {:>8} {:>12} {:>8} {:>8}\n", r.proCode, r.served,
                               r.impressions, r.clicks, r.devices);
        else
            out += fmt::format("  {:<30} {:>8} {:>12} {:>8}\n", r.device, r.served, r.impressions,
                               r.clicks);
    }
    return out;
}

std::optional<Response> PromoService::checkCaller(const Request& request) const {
    auto publisher = headerText(request, "publisherID");
    if (!publisher) return missing("publisherID");
    // The publisher is settled before the device is looked at, so an unknown publisher gets 403
    // even when "deviceId" is missing too.
    if (!settings_.publishers.empty() && !settings_.publishers.count(*publisher))
        return Response::error(403, "unknown_publisher", "this publisher id is not served here");
    // Refusing an empty device id also matters to the statistics, where an empty device stands for
    // an ad's total.
    if (!headerText(request, "deviceId")) return missing("deviceId");
    return std::nullopt;
}

std::string PromoService::mediaBase(const Request& request) const {
    if (!settings_.mediaBaseUrl.empty()) return settings_.mediaBaseUrl;
    auto host = request.header("Host");
    // A missing or unacceptable Host header falls back to the loopback address, which only a
    // client on the same machine can use.
    return "http://" + std::string(host && plainHost(*host) ? *host : "127.0.0.1");
}

// For a count that the store accepted but failed to write; a count it never took is refused
// separately in the handlers.
Response PromoService::notCounted() const {
    return Response::storeRefusal(
        store_.reachable(), true,
        Response::error(500, "storage_failed", "the ad could not be counted"));
}

void PromoService::counted(PromoStore::Counted counted, Responder& responder, Response answer) {
    if (counted == PromoStore::Counted::Failed) return responder.send(notCounted());
    if (counted == PromoStore::Counted::InTotalOnly) {
        inTotalOnly_.add();
        fullLog_.warn(
            "promo: {} device rows kept, the most [promo] max_device_rows allows; new devices "
            "count in their ad's total only",
            settings_.maxDeviceRows);
    }
    responder.send(std::move(answer));
}

void PromoService::replaceCatalog(PromoCatalog catalog) {
    auto fresh = std::make_shared<const PromoCatalog>(std::move(catalog));
    std::lock_guard lock(catalogMutex_);
    catalog_ = std::move(fresh);
}

std::shared_ptr<const PromoCatalog> PromoService::catalog() const {
    std::lock_guard lock(catalogMutex_);
    return catalog_;
}

void PromoService::fetch(Request& request, Responder responder) {
    if (auto refusal = checkCaller(request)) return responder.send(std::move(*refusal));
    auto placementText = headerText(request, "placementID");
    int placement = placementText && placementText->size() == 1 ? (*placementText)[0] - '0' : 0;
    if (placement < 1 || placement > 4)
        return responder.send(
            Response::error(400, "bad_request", "\"placementID\" must be 1, 2, 3 or 4"));
    auto package = headerText(request, "appPackage").value_or("");
    const auto ads = catalog();
    const PromoAd* ad = ads->choose(placement, package, randomNumber());
    if (!ad) return responder.send(Response::json(nlohmann::json{{"msg", "No ad available"}}));
    nlohmann::json reply = {{"msg", "Success"},
                            {"creative_img", mediaBase(request) + "/promo/media/" + ad->proCode},
                            {"creative_video", ""},
                            {"click_url", ad->clickUrl},
                            {"pro_code", ad->proCode}};
    if (auto refused = writeLimit_.refusal(request)) return responder.send(std::move(*refused));
    auto shared = std::make_shared<Responder>(std::move(responder));
    bool queued = store_.count(ad->proCode, *headerText(request, "deviceId"), "served",
                               settings_.maxDeviceRows,
                               [this, shared, body = reply.dump()](PromoStore::Counted c) {
                                   counted(c, *shared, Response{200, "application/json", body, {}});
                               });
    if (!queued) shared->send(Response::storeRefusal(store_.reachable(), false, {}));
}

void PromoService::report(Request& request, Responder responder) {
    if (auto refusal = checkCaller(request)) return responder.send(std::move(*refusal));
    auto action = headerText(request, "action").value_or("");
    if (action != "impression" && action != "click")
        return responder.send(
            Response::error(400, "bad_request", "\"action\" must be impression or click"));
    auto proCode = headerText(request, "proCode").value_or("");
    if (!catalog()->find(proCode))
        return responder.send(Response::error(404, "unknown_ad", "no ad has this proCode"));
    if (auto refused = writeLimit_.refusal(request)) return responder.send(std::move(*refused));
    auto shared = std::make_shared<Responder>(std::move(responder));
    bool queued = store_.count(
        proCode, *headerText(request, "deviceId"), action, settings_.maxDeviceRows,
        [this, shared](PromoStore::Counted c) { counted(c, *shared, Response::text("Recorded")); });
    if (!queued) shared->send(Response::storeRefusal(store_.reachable(), false, {}));
}

void PromoService::serveMedia(const Request& request, Responder responder) const {
    const auto ads = catalog();
    const PromoAd* ad = ads->find(request.param("code"));
    if (!ad) return responder.send(Response::error(404, "not_found", "no such picture"));
    Response picture{200, ad->contentType, ad->image, {{"Cache-Control", "max-age=3600"}}};
    responder.send(std::move(picture));
}

// The handlers capture `this`, so the service must outlive the router's use of them.
void PromoService::addRoutes(Router& router) {
    router.add("GET", "/api/app_get",
               Handler([this](Request& q, Responder r) { fetch(q, std::move(r)); }));
    router.add("GET", "/api/app_statistics",
               Handler([this](Request& q, Responder r) { report(q, std::move(r)); }));
    router.add("GET", "/promo/media/{code}",
               Handler([this](Request& q, Responder r) { serveMedia(q, std::move(r)); }));
}

}  // namespace hs::server
