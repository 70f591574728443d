#pragma once
// Routes by method and path pattern. A pattern is "/"-separated segments: literal text,
// "{name}" (one percent-encoded segment, decoded once and checked), "{name:secret}" (the same,
// but shown in the access log only as a short hash) or a last "{name*}" (the rest of the path,
// each segment decoded and checked, joined by "/").
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http/message.hpp"
#include "server/http/responder.hpp"
#include "server/http/websocket.hpp"

namespace hs::server {

using Handler = std::function<void(Request&, Responder)>;
// Returns a response to refuse the upgrade, or nullopt after setting the socket's callbacks.
using WebSocketHandler =
    std::function<std::optional<Response>(const Request&, const std::shared_ptr<WebSocket>&)>;

struct Route {
    struct Segment {
        std::string text;  // literal text or parameter name
        bool param = false;
        bool secret = false;
        bool rest = false;
    };
    std::string method;
    std::string pattern;  // also the route's label in metrics and logs
    std::vector<Segment> segments;
    Handler handler;
    WebSocketHandler upgrade;
};

class Router {
public:
    explicit Router(std::size_t maxSegmentBytes = 256) : maxSegmentBytes_(maxSegmentBytes) {}

    void add(std::string method, const std::string& pattern, Handler handler);
    // A handler that answers at once.
    void add(std::string method, const std::string& pattern,
             std::function<Response(const Request&)> handler);
    void websocket(const std::string& pattern, WebSocketHandler handler);

    struct Match {
        const Route* route = nullptr;  // set when found
        // Otherwise the reply to send: 404, 405 or 400 for a segment that failed its checks.
        std::optional<Response> refusal;
    };
    // Fills request.params on success.
    Match match(Request& request, bool upgrade) const;

    // The path with every secret segment replaced by "#" and a short hash, for log lines;
    // an unmatched path shows only its first segment.
    static std::string redacted(const Route* route, std::string_view path);
    // Eight hex digits of a keyed-free cryptographic hash: enough to tell values apart in logs.
    static std::string shortHash(std::string_view secret);

    void setMaxSegmentBytes(std::size_t bytes) { maxSegmentBytes_ = bytes; }

private:
    std::vector<Route> routes_;
    std::size_t maxSegmentBytes_;
};

// Splits "a/b/c" (the leading "/" removed) into its raw segments.
std::vector<std::string_view> splitPath(std::string_view path);

}  // namespace hs::server
