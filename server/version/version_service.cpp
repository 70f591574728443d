#include "server/version/version_service.hpp"

#include <algorithm>
#include <limits>

namespace hs::server {

VersionService::VersionService(VersionSettings settings, VersionStore& store)
    : settings_(std::make_shared<const VersionSettings>(std::move(settings))), store_(store) {}

void VersionService::republish(VersionSettings settings) {
    auto fresh = std::make_shared<const VersionSettings>(std::move(settings));
    std::lock_guard lock(mutex_);
    settings_ = std::move(fresh);
}

std::shared_ptr<const VersionSettings> VersionService::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

bool VersionService::validVersion(const std::string& version) {
    // Refusing a leading dot here keeps version[i - 1] below in range, since a dot can then never
    // be at index 0.
    if (version.empty() || version.size() > 32 || version.front() == '.' || version.back() == '.')
        return false;
    for (std::size_t i = 0; i < version.size(); ++i) {
        char c = version[i];
        // "1..2" fails at index 2, where a dot follows a dot.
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

long long VersionService::gameNumber(const std::string& version) {
    // The game keeps the number within an int at every step.
    constexpr long long kMost = std::numeric_limits<int>::max();
    long long number = 0, part = 0;
    for (std::size_t i = 0; i <= version.size(); ++i) {
        if (i == version.size() || version[i] == '.') {
            number = std::min(number * 10 + part, kMost);
            part = 0;
        } else {
            part = std::min(part * 10 + (version[i] - '0'), kMost);
        }
    }
    return number;
}

void VersionService::addRoutes(Router& router) {
    router.add(
        "GET", "/get_version.php", Handler([this](Request& request, Responder responder) {
            std::string package = request.queryValue("package");
            if (!validPackage(package))
                return responder.send(Response::error(
                    400, "bad_package", "give ?package= a package id such as com.example.game"));
            auto shared = std::make_shared<Responder>(std::move(responder));
            const auto published = settings();
            auto configured = published->published.find(package);
            std::optional<std::string> fallback;
            if (configured != published->published.end()) fallback = configured->second;
            bool queued = store_.stored(package, [this, shared, fallback](bool ok, auto version) {
                if (!ok)
                    return shared->send(Response::storeRefusal(
                        store_.reachable(), true,
                        Response::error(500, "storage_failed", "the version could not be read")));
                if (!version) version = fallback;
                if (!version)
                    return shared->send(Response::error(
                        404, "unknown_package", "no version is published for this package"));
                shared->send(Response::text(*version));
            });
            if (!queued) shared->send(Response::storeRefusal(store_.reachable(), false, {}));
        }));
}

}  // namespace hs::server
