#include "server/version/version_service.hpp"

namespace hs::server {

VersionService::VersionService(VersionSettings settings, Storage& storage)
    : settings_(std::move(settings)), storage_(storage) {
    storage_.call([](Database& db) { createSchema(db); });
}

void VersionService::createSchema(Database& db) {
    db.prepare(
          "CREATE TABLE IF NOT EXISTS published_versions (package TEXT PRIMARY KEY, version TEXT "
          "NOT NULL)")
        .run();
}

void VersionService::store(Database& db, const std::string& package, const std::string& version) {
    if (version.empty()) {
        db.prepare("DELETE FROM published_versions WHERE package = ?").bind(package).run();
        return;
    }
    db.prepare(
          "INSERT INTO published_versions (package, version) VALUES (?, ?) "
          "ON CONFLICT (package) DO UPDATE SET version = excluded.version")
        .bind(package, version)
        .run();
}

std::optional<std::string> VersionService::stored(Database& db, const std::string& package) {
    auto& query = db.prepare("SELECT version FROM published_versions WHERE package = ?");
    query.bind(package);
    if (!query.step()) return std::nullopt;
    return query.text(0);
}

bool VersionService::validVersion(const std::string& version) {
    if (version.empty() || version.size() > 32 || version.front() == '.' || version.back() == '.')
        return false;
    for (std::size_t i = 0; i < version.size(); ++i) {
        char c = version[i];
        if (c == '.' && version[i - 1] == '.') return false;
        if (c != '.' && (c < '0' || c > '9')) return false;
    }
    return true;
}

bool VersionService::validPackage(const std::string& package) {
    if (package.empty() || package.size() > 128) return false;
    for (char c : package)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_'))
            return false;
    return true;
}

void VersionService::addRoutes(Router& router) {
    router.add(
        "GET", "/get_version.php", Handler([this](Request& request, Responder responder) {
            std::string package = request.queryValue("package");
            if (!validPackage(package))
                return responder.send(Response::error(
                    400, "bad_package", "give ?package= a package id such as com.example.game"));
            auto shared = std::make_shared<Responder>(std::move(responder));
            auto configured = settings_.published.find(package);
            std::optional<std::string> fallback;
            if (configured != settings_.published.end()) fallback = configured->second;
            bool queued = storage_.post([shared, package, fallback](Database& db) {
                auto version = stored(db, package);
                if (!version) version = fallback;
                if (!version)
                    return shared->send(Response::error(
                        404, "unknown_package", "no version is published for this package"));
                shared->send(Response::text(*version));
            });
            if (!queued) shared->send(Response::busy());
        }));
}

}  // namespace hs::server
