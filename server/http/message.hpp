#pragma once
// What a handler sees of a request and what it answers.
#include <boost/beast/http.hpp>

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hs::server {

inline constexpr std::string_view kDiskFullCode = "disk_full";
inline constexpr std::string_view kDiskFullMessage = "the server's disk is full; try again later";

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

struct Request {
    BeastRequest raw;
    std::string path;                           // as received, still percent-encoded
    std::map<std::string, std::string> query;   // decoded
    std::map<std::string, std::string> params;  // decoded route parameters
    std::string remote;                         // peer address

    std::string_view method() const {
        auto m = raw.method_string();
        return {m.data(), m.size()};
    }
    const std::string& body() const { return raw.body(); }
    // A header's value, or nullopt when absent.
    std::optional<std::string_view> header(std::string_view name) const;
    // A route parameter or query value; empty when absent.
    const std::string& param(const std::string& name) const;
    const std::string& queryValue(const std::string& name) const;
};

struct Response {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static Response text(std::string body, unsigned status = 200);
    static Response xml(std::string body);
    static Response json(const nlohmann::json& body, unsigned status = 200);
    // {"error": {"code": code, "message": message}} with the given status.
    static Response error(unsigned status, std::string_view code, std::string_view message);
    // 503: the storage queue is full.
    static Response busy();
    // 503: the shared storage cannot be reached.
    static Response unavailable();
    // 503: the last write found the disk full.
    static Response diskFull();
    // What a request gets when its store refused it (`queued` false) or failed it: 503 while
    // the store cannot be reached or the disk is full, else busy (refused) or `failed`.
    static Response storeRefusal(bool reachable, bool queued, Response failed);
};

}  // namespace hs::server
