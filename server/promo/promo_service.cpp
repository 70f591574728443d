#include "server/promo/promo_service.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <random>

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
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<unsigned>(engine());
}

// Host names and literal addresses with an optional port; nothing that could end a URL early.
bool plainHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

}  // namespace

PromoService::PromoService(PromoSettings settings, PromoCatalog catalog, Storage& storage)
    : settings_(std::move(settings)), catalog_(std::move(catalog)), storage_(storage) {
    storage_.call([](Database& db) { createSchema(db); });
}

void PromoService::createSchema(Database& db) {
    db.prepare(
          "CREATE TABLE IF NOT EXISTS promo_counts (pro_code TEXT NOT NULL, device TEXT NOT NULL, "
          "action TEXT NOT NULL, count INTEGER NOT NULL, PRIMARY KEY (pro_code, device, action))")
        .run();
}

void PromoService::count(Database& db, const std::string& proCode, const std::string& device,
                         const std::string& action) {
    db.prepare(
          "INSERT INTO promo_counts (pro_code, device, action, count) VALUES (?, ?, ?, 1) "
          "ON CONFLICT (pro_code, device, action) DO UPDATE SET count = count + 1")
        .bind(proCode, device, action)
        .run();
}

std::vector<PromoCount> PromoService::stats(Database& db) {
    auto& query = db.prepare(
        "SELECT pro_code, device, "
        "SUM(CASE action WHEN 'served' THEN count ELSE 0 END), "
        "SUM(CASE action WHEN 'impression' THEN count ELSE 0 END), "
        "SUM(CASE action WHEN 'click' THEN count ELSE 0 END) "
        "FROM promo_counts GROUP BY pro_code, device ORDER BY pro_code, device");
    query.bind();
    std::vector<PromoCount> out;
    std::size_t total = 0;  // the current ad's total row
    while (query.step()) {
        PromoCount row{query.text(0),    query.text(1),    query.integer(2),
                       query.integer(3), query.integer(4), 1};
        if (out.empty() || out[total].proCode != row.proCode) {
            total = out.size();
            out.push_back({row.proCode, "", 0, 0, 0, 0});
        }
        out[total].served += row.served;
        out[total].impressions += row.impressions;
        out[total].clicks += row.clicks;
        out[total].devices += 1;
        out.push_back(std::move(row));
    }
    return out;
}

std::string PromoService::formatStats(const std::vector<PromoCount>& rows) {
    if (rows.empty()) return "no ads served yet\n";
    std::string out = fmt::format("{:<32} {:>8} {:>12} {:>8} {:>8}\n", "ad / device", "served",
                                  "impressions", "clicks", "devices");
    for (const auto& r : rows) {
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
    if (!settings_.publishers.empty() && !settings_.publishers.count(*publisher))
        return Response::error(403, "unknown_publisher", "this publisher id is not served here");
    if (!headerText(request, "deviceId")) return missing("deviceId");
    return std::nullopt;
}

std::string PromoService::mediaBase(const Request& request) const {
    if (!settings_.mediaBaseUrl.empty()) return settings_.mediaBaseUrl;
    auto host = request.header("Host");
    return "http://" + std::string(host && plainHost(*host) ? *host : "127.0.0.1");
}

void PromoService::fetch(Request& request, Responder responder) {
    if (auto refusal = checkCaller(request)) return responder.send(std::move(*refusal));
    auto placementText = headerText(request, "placementID");
    int placement = placementText && placementText->size() == 1 ? (*placementText)[0] - '0' : 0;
    if (placement < 1 || placement > 4)
        return responder.send(
            Response::error(400, "bad_request", "\"placementID\" must be 1, 2, 3 or 4"));
    auto package = headerText(request, "appPackage").value_or("");
    const PromoAd* ad = catalog_.choose(placement, package, randomNumber());
    if (!ad) return responder.send(Response::json(nlohmann::json{{"msg", "No ad available"}}));
    nlohmann::json reply = {{"msg", "Success"},
                            {"creative_img", mediaBase(request) + "/promo/media/" + ad->proCode},
                            {"creative_video", ""},
                            {"click_url", ad->clickUrl},
                            {"pro_code", ad->proCode}};
    auto shared = std::make_shared<Responder>(std::move(responder));
    bool queued =
        storage_.post([shared, code = ad->proCode, device = *headerText(request, "deviceId"),
                       body = reply.dump()](Database& db) {
            count(db, code, device, "served");
            shared->send(Response{200, "application/json", body, {}});
        });
    if (!queued) shared->send(Response::busy());
}

void PromoService::report(Request& request, Responder responder) {
    if (auto refusal = checkCaller(request)) return responder.send(std::move(*refusal));
    auto action = headerText(request, "action").value_or("");
    if (action != "impression" && action != "click")
        return responder.send(
            Response::error(400, "bad_request", "\"action\" must be impression or click"));
    auto proCode = headerText(request, "proCode").value_or("");
    if (!catalog_.find(proCode))
        return responder.send(Response::error(404, "unknown_ad", "no ad has this proCode"));
    auto shared = std::make_shared<Responder>(std::move(responder));
    bool queued = storage_.post(
        [shared, proCode, action, device = *headerText(request, "deviceId")](Database& db) {
            count(db, proCode, device, action);
            shared->send(Response::text("Recorded"));
        });
    if (!queued) shared->send(Response::busy());
}

void PromoService::serveMedia(const Request& request, Responder responder) const {
    const PromoAd* ad = catalog_.find(request.param("code"));
    if (!ad) return responder.send(Response::error(404, "not_found", "no such picture"));
    Response picture{200, ad->contentType, ad->image, {{"Cache-Control", "max-age=3600"}}};
    responder.send(std::move(picture));
}

void PromoService::addRoutes(Router& router) {
    router.add("GET", "/api/app_get",
               Handler([this](Request& q, Responder r) { fetch(q, std::move(r)); }));
    router.add("GET", "/api/app_statistics",
               Handler([this](Request& q, Responder r) { report(q, std::move(r)); }));
    router.add("GET", "/promo/media/{code}",
               Handler([this](Request& q, Responder r) { serveMedia(q, std::move(r)); }));
}

}  // namespace hs::server
