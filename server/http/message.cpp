#include "server/http/message.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "server/storage/disk_full.hpp"

namespace hs::server {

std::optional<std::string_view> Request::header(std::string_view name) const {
    auto sameName = [name](const std::pair<std::string, std::string>& h) {
        return std::equal(
            h.first.begin(), h.first.end(), name.begin(), name.end(),
            [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    };
    auto it = std::find_if(headers.begin(), headers.end(), sameName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

namespace {
const std::string& lookup(const std::map<std::string, std::string>& map, const std::string& key) {
    // Static so that a reference to it stays valid after the return. Callers can't tell an absent
    // key from an empty value.
    static const std::string empty;
    auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}
}  // namespace

const std::string& Request::param(const std::string& name) const {
    return lookup(params, name);
}

const std::string& Request::queryValue(const std::string& name) const {
    return lookup(query, name);
}

Response Response::text(std::string body, unsigned status) {
    return {status, "text/plain; charset=utf-8", std::move(body), {}};
}

Response Response::xml(std::string body) {
    return {200, "application/xml; charset=utf-8", std::move(body), {}};
}

Response Response::json(const nlohmann::json& body, unsigned status) {
    // dump() in its default mode throws on invalid UTF-8, so strings put into `body` must be
    // valid; error() below replaces bad bytes instead.
    return {status, "application/json", body.dump(), {}};
}

Response Response::error(unsigned status, std::string_view code, std::string_view message) {
    nlohmann::json body = {{"error", {{"code", code}, {"message", message}}}};
    // Texts quoted from a request may hold anything; dump replaces invalid UTF-8.
    return {status,
            "application/json",
            body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            {}};
}

Response Response::busy() {
    Response r = error(503, "busy", "the server is busy; try again shortly");
    r.headers.emplace_back("Retry-After", "1");
    return r;
}

Response Response::unavailable() {
    return error(503, "unavailable", "the storage cannot be reached; try again shortly");
}

Response Response::diskFull() {
    return error(503, kDiskFullCode, kDiskFullMessage);
}

Response Response::storeRefusal(bool reachable, bool queued, Response failed) {
    if (!reachable) return unavailable();
    if (queued && diskFullFlag()) return diskFull();
    return queued ? std::move(failed) : busy();
}

}  // namespace hs::server
