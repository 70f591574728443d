#include "server/web/web_services.hpp"

#include <boost/asio/ip/address.hpp>

#include <filesystem>
#include <stdexcept>

#include "server/core/shipped_data.hpp"
#include "server/storage/disk_full.hpp"

namespace hs::server {

std::string samplePromoFolder() {
    return shippedData("promo");
}

namespace {

bool loopbackOnly(const HttpSettings& http) {
    // With an error code, a bind value that is not a numeric address gives false instead of an
    // exception. make_address() does not resolve names, so "localhost" is compared as text.
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(http.bind, ec);
    return http.bind == "localhost" || (!ec && address.is_loopback());
}

std::optional<PromoCatalog> loadAds(const PromoSettings& promo, std::string& error) {
    auto catalog =
        PromoCatalog::load(promo.folder.empty() ? samplePromoFolder() : promo.folder, error);
    if (!catalog) error = "ads folder: " + error;
    return catalog;
}

}  // namespace

bool WebServices::reload(const WebSettings& fresh, std::string& error) {
    auto catalog = loadAds(fresh.promo, error);
    if (!catalog) return false;
    promo_->replaceCatalog(std::move(*catalog));
    versions_->republish(fresh.versions);
    return true;
}

WebServices::WebServices(WebSettings settings, const std::string& dataDir, Metrics& metrics,
                         const std::optional<RedisAddress>& redis) {
    std::string error;
    if (auto codes = readCodesFile(dataDir, error)) settings.leaderboard.codes = *codes;
    if (!error.empty()) throw std::runtime_error(error);
    const LeaderboardCodes dev = developmentCodes();
    bool devCodes = settings.leaderboard.codes.write == dev.write ||
                    settings.leaderboard.codes.read == dev.read;
    if (devCodes && !loopbackOnly(settings.http) && !settings.allowDevCodes)
        throw std::runtime_error(
            "the leaderboard has the development codes, which every copy of the game knows, and "
            "the server listens on " +
            settings.http.bind +
            ", not loopback: anyone could write scores. Run admin leaderboard-codes --new (and "
            "give the game the new pair), or pass --allow-dev-codes to serve them anyway");

    auto catalog = loadAds(settings.promo, error);
    if (!catalog) throw std::runtime_error(error);

    http_ = std::make_unique<HttpServer>(settings.http, metrics);
    stores_ = std::make_unique<WebStores>(dataDir, redis, settings.storageWorkers,
                                          settings.database.maxReadEntries);
    leaderboard_ =
        std::make_unique<LeaderboardService>(settings.leaderboard, stores_->leaderboard(), metrics);
    versions_ = std::make_unique<VersionService>(settings.versions, stores_->versions());
    promo_ = std::make_unique<PromoService>(settings.promo, std::move(*catalog), stores_->promo(),
                                            metrics);
    leaderboard_->addRoutes(http_->router());
    versions_->addRoutes(http_->router());
    promo_->addRoutes(http_->router());

    auto idTokens = IdTokens::open(dataDir, error);
    if (!idTokens) throw std::runtime_error(error);
    accountWorkers_ = std::make_unique<WorkerPool>(settings.accountWorkers);
    hashWorkers_ = std::make_unique<WorkerPool>(settings.accountWorkers, settings.hashQueue);
    accounts_ =
        std::make_unique<AccountsService>(settings.accounts, stores_->accounts(), *accountWorkers_,
                                          *hashWorkers_, loopbackOnly(settings.http), metrics);
    auth_ = std::make_unique<AuthService>(settings.auth, std::move(idTokens), stores_->auth(),
                                          *accounts_, stores_->accounts(), *accountWorkers_);
    accounts_->addRoutes(http_->router());
    leaderboard_->checkOwnersWith(
        [this](const std::string& token) -> std::optional<std::string> {
            auto account = accounts_->accountOfToken(token);
            return account ? std::optional(account->id) : std::nullopt;
        },
        *accountWorkers_);
    auth_->addRoutes(http_->router());
    database_ = std::make_unique<DatabaseService>(settings.database, stores_->database(), callers(),
                                                  metrics);
    database_->addRoutes(http_->router());
    addReadiness();
}

// GET /readyz: 200 while the storage answers, 503 naming why not (GET /healthz only says the
// process is up). A query that reads the file checks the SQLite storage on one of its workers.
void WebServices::addReadiness() {
    http_->router().add(
        "GET", "/readyz", Handler([this](Request&, Responder responder) {
            auto shared = std::make_shared<Responder>(std::move(responder));
            auto answer = [shared](const std::string& problem) {
                shared->send(problem.empty() ? Response::json(nlohmann::json{{"status", "ready"}})
                                             : Response::error(503, "not_ready", problem));
            };
            if (Redis* redis = stores_->redis())
                return answer(redis->up() ? "" : "the shared Redis cannot be reached");
            const bool queued = stores_->storage().post([answer](Database& db) {
                std::string problem;
                try {
                    db.prepare("SELECT count(*) FROM sqlite_master").run();
                } catch (const std::exception& e) {
                    problem = std::string("the database cannot be read: ") + e.what();
                }
                if (problem.empty() && diskFullFlag()) problem = "the disk is full";
                answer(problem);
            });
            if (!queued) answer("the storage is too busy to answer");
        }));
}

WebServices::~WebServices() {
    stop();
}

void WebServices::stop() {
    if (http_) http_->stop();
    if (database_) database_->stop();
    if (hashWorkers_) hashWorkers_->stop();
    if (accountWorkers_) accountWorkers_->stop();
    if (stores_) stores_->stop();
}

}  // namespace hs::server
