#include "server/web/web_services.hpp"

#include <filesystem>
#include <stdexcept>

namespace hs::server {

std::string samplePromoFolder() {
    return std::string(HS_ASSETS_DIR) + "/promo";
}

WebServices::WebServices(WebSettings settings, const std::string& dataDir, Metrics& metrics) {
    std::string error;
    if (auto codes = readCodesFile(dataDir, error)) settings.leaderboard.codes = *codes;
    if (!error.empty()) throw std::runtime_error(error);

    std::string folder =
        settings.promo.folder.empty() ? samplePromoFolder() : settings.promo.folder;
    auto catalog = PromoCatalog::load(folder, error);
    if (!catalog) throw std::runtime_error("ads folder: " + error);

    http_ = std::make_unique<HttpServer>(settings.http, metrics);
    storage_ = std::make_unique<Storage>(Storage::fileIn(dataDir), settings.storageWorkers);
    leaderboardStore_ = std::make_unique<SqliteLeaderboardStore>(*storage_);
    leaderboard_ = std::make_unique<LeaderboardService>(settings.leaderboard, *leaderboardStore_);
    versions_ = std::make_unique<VersionService>(settings.versions, *storage_);
    promo_ = std::make_unique<PromoService>(settings.promo, std::move(*catalog), *storage_);
    leaderboard_->addRoutes(http_->router());
    versions_->addRoutes(http_->router());
    promo_->addRoutes(http_->router());
}

WebServices::~WebServices() {
    stop();
}

void WebServices::stop() {
    if (http_) http_->stop();
    if (storage_) storage_->stop();
}

}  // namespace hs::server
