/*
 * Builds the web services and wires them together around one HTTP server, one storage and one pool
 * of account workers. The constructor loads the codes and the ads first, then makes each part
 * after those it refers to and adds the routes to the shared router. Shutting down has its own
 * fixed order, which the destructor uses as well.
 */
#include "server/web/web_services.hpp"

#include <boost/asio/ip/address.hpp>

#include <filesystem>
#include <stdexcept>

namespace hs::server {

std::string samplePromoFolder() {
    return std::string(HS_ASSETS_DIR) + "/promo";
}

namespace {

bool loopbackOnly(const HttpSettings& http) {
    // With an error code, a bind value that is not a numeric address gives false instead of an
    // exception. make_address() does not resolve names, so "localhost" is compared as text.
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(http.bind, ec);
    return http.bind == "localhost" || (!ec && address.is_loopback());
}

}  // namespace

WebServices::WebServices(WebSettings settings, const std::string& dataDir, Metrics& metrics) {
    std::string error;
    // Codes kept in the data directory win over the configured ones. The settings were passed by
    // value, so the caller's copy keeps the configured codes.
    if (auto codes = readCodesFile(dataDir, error)) settings.leaderboard.codes = *codes;
    if (!error.empty()) throw std::runtime_error(error);

    std::string folder =
        settings.promo.folder.empty() ? samplePromoFolder() : settings.promo.folder;
    // Loading the ads before the server and the storage exist lets a bad folder fail before the
    // database file is opened.
    auto catalog = PromoCatalog::load(folder, error);
    if (!catalog) throw std::runtime_error("ads folder: " + error);

    http_ = std::make_unique<HttpServer>(settings.http, metrics);
    storage_ = std::make_unique<Storage>(Storage::fileIn(dataDir), settings.storageWorkers);
    // The stores and services from here on take references to objects made above them, so these
    // lines cannot be reordered freely.
    leaderboardStore_ = std::make_unique<SqliteLeaderboardStore>(*storage_);
    leaderboard_ = std::make_unique<LeaderboardService>(settings.leaderboard, *leaderboardStore_);
    versions_ = std::make_unique<VersionService>(settings.versions, *storage_);
    promo_ = std::make_unique<PromoService>(settings.promo, std::move(*catalog), *storage_);
    leaderboard_->addRoutes(http_->router());
    versions_->addRoutes(http_->router());
    promo_->addRoutes(http_->router());

    auto idTokens = IdTokens::open(dataDir, error);
    // A throw from a constructor does not run ~WebServices(); the members made so far are
    // destroyed by their own destructors.
    if (!idTokens) throw std::runtime_error(error);
    accountWorkers_ = std::make_unique<WorkerPool>(settings.accountWorkers);
    accountStore_ = std::make_unique<SqliteAccountStore>(*storage_);
    authStore_ = std::make_unique<SqliteAuthStore>(*storage_);
    accounts_ = std::make_unique<AccountsService>(settings.accounts, *accountStore_,
                                                  *accountWorkers_, loopbackOnly(settings.http));
    auth_ = std::make_unique<AuthService>(settings.auth, std::move(idTokens), *authStore_,
                                          *accounts_, *accountStore_, *accountWorkers_);
    accounts_->addRoutes(http_->router());
    auth_->addRoutes(http_->router());
    databaseStore_ =
        std::make_unique<SqliteDatabaseStore>(*storage_, settings.database.maxReadEntries);
    database_ =
        std::make_unique<DatabaseService>(settings.database, *databaseStore_, callers(), metrics);
    database_->addRoutes(http_->router());
}

WebServices::~WebServices() {
    stop();
}

void WebServices::stop() {
    // The listener stops first and the storage last, so database and account work that is still
    // finishing can queue its jobs; once the storage is stopping it refuses new ones. The objects
    // stay alive here, so late jobs can still answer through the listener.
    if (http_) http_->stop();
    if (database_) database_->stop();
    if (accountWorkers_) accountWorkers_->stop();
    if (storage_) storage_->stop();
}

}  // namespace hs::server
