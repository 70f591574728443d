#pragma once
// What a handler sees of a request and what it answers. Plain types only: every service
// includes this, and none of them needs the HTTP library the listener parses with.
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

struct Request {
    std::string methodName;                                    // "GET", "PUT", ...
    std::string path;                                          // as received, still percent-encoded
    std::map<std::string, std::string> query;                  // decoded
    std::map<std::string, std::string> params;                 // decoded route parameters
    std::string remote;                                        // peer address
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string bodyText;

    std::string_view method() const { return methodName; }
    const std::string& body() const { return bodyText; }
    // The first value of a header (its name in any case), or nullopt when absent.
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
