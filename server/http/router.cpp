#include "server/http/router.hpp"

#include <set>

#include <sodium.h>

#include "server/http/percent.hpp"

namespace hs::server {

// The result has at least one element, so parts[0] exists even for "" or "/", which both give one
// empty segment; "/a//b/" gives "a", "", "b", "". The views point into path, whose text must
// outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && path[0] == '/') path.remove_prefix(1);
    while (true) {
        std::size_t slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

namespace {

std::vector<Route::Segment> parsePattern(const std::string& pattern) {
    std::vector<Route::Segment> out;
    for (std::string_view raw : splitPath(pattern)) {
        Route::Segment s;
        if (raw.size() >= 2 && raw.front() == '{' && raw.back() == '}') {
            std::string_view name = raw.substr(1, raw.size() - 2);
            s.param = true;
            // The marks are stripped from the name: "{code:secret}" is stored as text "code" with
            // secret set. A segment can be secret or rest, not both.
            if (name.ends_with(":secret")) {
                s.secret = true;
                name.remove_suffix(7);
            } else if (name.ends_with("*")) {
                s.rest = true;
                name.remove_suffix(1);
            }
            s.text = name;
        } else {
            s.text = raw;
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Whether the path has the route's shape (literals and segment count), ignoring the method.
bool shapeMatches(const Route& route, const std::vector<std::string_view>& parts) {
    const auto& segs = route.segments;
    bool rest = !segs.empty() && segs.back().rest;
    // A rest segment needs at least one part of its own, though that may be empty: with
    // "/files/{path*}", "/files/" fits and "/files" does not.
    if (rest ? parts.size() < segs.size() : parts.size() != segs.size()) return false;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        // Literals are compared with the undecoded part, so "/%6cb" does not match "/lb".
        if (!segs[i].param && segs[i].text != parts[i]) return false;
        if (segs[i].param && !segs[i].rest && parts[i].empty()) return false;
    }
    return true;
}

Response badSegment(const std::string& name, DecodeError error) {
    return Response::error(400, "bad_request",
                           "path parameter '" + name + "' is " + describe(error));
}

}  // namespace

void Router::add(std::string method, const std::string& pattern, Handler handler) {
    routes_.push_back(
        Route{std::move(method), pattern, parsePattern(pattern), std::move(handler), nullptr});
}

void Router::add(std::string method, const std::string& pattern,
                 std::function<Response(const Request&)> handler) {
    add(std::move(method), pattern,
        Handler([handler = std::move(handler)](Request& request, Responder responder) {
            responder.send(handler(request));
        }));
}

void Router::websocket(const std::string& pattern, WebSocketHandler handler) {
    routes_.push_back(Route{"GET", pattern, parsePattern(pattern), nullptr, std::move(handler)});
}

Router::Match Router::match(Request& request, bool upgrade) const {
    auto parts = splitPath(request.path);
    // HEAD is served wherever GET is; the session then sends the headers alone.
    const std::string_view method = request.method() == "HEAD" ? "GET" : request.method();
    std::set<std::string> allowed;
    for (const Route& route : routes_) {
        if (static_cast<bool>(route.upgrade) != upgrade || !shapeMatches(route, parts)) continue;
        if (route.method != method) {
            allowed.insert(route.method);
            if (route.method == "GET") allowed.insert("HEAD");
            continue;
        }
        request.params.clear();
        for (std::size_t i = 0; i < route.segments.size(); ++i) {
            const auto& seg = route.segments[i];
            if (!seg.param) continue;
            if (!seg.rest) {
                Decoded d = percentDecode(parts[i], maxSegmentBytes_);
                if (!d.ok()) return {nullptr, badSegment(seg.text, d.error)};
                request.params[seg.text] = std::move(d.text);
                continue;
            }
            std::string joined;
            for (std::size_t k = i; k < parts.size(); ++k) {
                Decoded d = percentDecode(parts[k], maxSegmentBytes_);
                if (d.ok() && d.text.find('/') != std::string::npos)
                    d.error = DecodeError::BadEscape;
                if (!d.ok()) return {nullptr, badSegment(seg.text, d.error)};
                if (k > i) joined += '/';
                joined += d.text;
            }
            request.params[seg.text] = std::move(joined);
        }
        return {&route, std::nullopt};
    }
    if (!allowed.empty()) {
        Response refusal = Response::error(
            405, "method_not_allowed", "this path does not take " + std::string(request.method()));
        std::string list;
        for (const std::string& m : allowed) list += (list.empty() ? "" : ", ") + m;
        refusal.headers.emplace_back("Allow", list);
        return {nullptr, std::move(refusal)};
    }
    return {nullptr, Response::error(404, "not_found", "no such resource")};
}

std::string Router::shortHash(std::string_view secret) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size(), nullptr, 0);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out += kHex[hash[i] >> 4];
        out += kHex[hash[i] & 15];
    }
    return out;
}

std::string Router::redacted(const Route* route, std::string_view path) {
    auto parts = splitPath(path);
    // Without a route nothing says which segments are secret, so "/lb/abc/add" becomes "/lb/...".
    if (!route) return "/" + std::string(parts[0]) + (parts.size() > 1 ? "/..." : "");
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += '/';
        bool secret = i < route->segments.size() && route->segments[i].secret;
        // Hashing the decoded text gives a valid value the same hash however it was escaped;
        // decoding never lengthens text, so path.size() is a sufficient cap.
        out += secret ? "#" + shortHash(percentDecode(parts[i], path.size()).text)
                      : std::string(parts[i]);
    }
    return out;
}

}  // namespace hs::server
