#include "server/web/web_services.hpp"

#include <filesystem>
#include <stdexcept>

namespace hs::server {

std::string samplePromoFolder() {
    return std::string(HS_ASSETS_DIR) + "/promo";
}

WebServices::WebServices(WebSettings settings, const std::string& dataDir, Metrics& metrics,
                         const std::optional<RedisAddress>& redis) {
    std::string error;
    if (auto codes = readCodesFile(dataDir, error)) settings.leaderboard.codes = *codes;
    if (!error.empty()) throw std::runtime_error(error);

    std::string folder =
        settings.promo.folder.empty() ? samplePromoFolder() : settings.promo.folder;
    auto catalog = PromoCatalog::load(folder, error);
    if (!catalog) throw std::runtime_error("ads folder: " + error);

    http_ = std::make_unique<HttpServer>(settings.http, metrics);
    stores_ = std::make_unique<WebStores>(dataDir, redis, settings.storageWorkers);
    leaderboard_ =
        std::make_unique<LeaderboardService>(settings.leaderboard, stores_->leaderboard());
    versions_ = std::make_unique<VersionService>(settings.versions, stores_->versions());
    promo_ = std::make_unique<PromoService>(settings.promo, std::move(*catalog), stores_->promo());
    leaderboard_->addRoutes(http_->router());
    versions_->addRoutes(http_->router());
    promo_->addRoutes(http_->router());
}

WebServices::~WebServices() {
    stop();
}

void WebServices::stop() {
    if (http_) http_->stop();
    if (stores_) stores_->stop();
}

}  // namespace hs::server
