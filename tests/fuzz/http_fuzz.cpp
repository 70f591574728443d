// The server's HTTP-side parsers under libFuzzer. The first byte picks one, the rest is its
// input:
//   0  a request: request line, headers, a sized or chunked body, through Beast's parser with
//      the server's limits and its framing rule, then its path through the router
//   1  percent-decoding of a path segment or query value, and the encode-decode round trip
//   2  a form body
//   3  a JSON body: bounded nesting, then copied and printed the way the services do
//   4  a database WebSocket op: JSON, then its path through the database's path rules
// Crashes, sanitizer findings and broken round trips are failures.
#include <boost/beast/core/error.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/database/db_path.hpp"
#include "server/http/form.hpp"
#include "server/http/framing.hpp"
#include "server/http/json_body.hpp"
#include "server/http/percent.hpp"
#include "server/http/router.hpp"

namespace {

using namespace hs::server;
namespace http = boost::beast::http;

const Router& routes() {
    static Router* router = [] {
        auto* r = new Router(256);
        auto none = [](const Request&) { return Response::text(""); };
        r->add("GET", "/lb/{code:secret}/add/{name}/{score}", none);
        r->add("PUT", "/db/{path*}", none);
        r->add("GET", "/{id}/picture", none);
        r->add("GET", "/healthz", none);
        return r;
    }();
    return *router;
}

void request(std::string_view bytes) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(64 * 1024);
    boost::beast::error_code ec;
    bool checked = false;
    while (!bytes.empty() && !parser.is_done()) {
        std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec == http::error::need_more) ec = {};
        if (ec) return;
        bytes.remove_prefix(used);
        if (parser.is_header_done() && !checked) {
            checked = true;
            if (!framedSoundly(parser)) return;
        }
        if (used == 0) break;
    }
    if (!parser.is_header_done()) return;
    Request q;
    auto target = parser.get().target();
    std::string_view path(target.data(), target.size());
    q.path = std::string(path.substr(0, path.find('?')));
    q.methodName = std::string(parser.get().method_string());
    if (q.path.empty() || q.path[0] != '/') return;
    auto match = routes().match(q, false);
    if (match.route) (void)Router::redacted(match.route, q.path);
}

void percent(std::string_view bytes) {
    for (bool plus : {false, true}) {
        Decoded once = percentDecode(bytes, 512, plus);
        if (!once.ok()) continue;
        if (!validUtf8(once.text) || once.text.size() > 512) __builtin_trap();
        for (unsigned char c : once.text)
            if (c < 0x20 || c == 0x7f) __builtin_trap();
        Decoded again = percentDecode(percentEncode(once.text), 512, false);
        if (!again.ok() || again.text != once.text) __builtin_trap();
    }
}

void form(std::string_view bytes) {
    std::string error;
    auto fields = parseForm(bytes, 1024, error);
    if (fields)
        for (const auto& [name, value] : *fields)
            if (!validUtf8(name) || !validUtf8(value)) __builtin_trap();
}

void json(std::string_view bytes) {
    nlohmann::json value = parseJsonBody(bytes);
    if (value.is_discarded()) return;
    nlohmann::json copy = value;
    if (copy != value) __builtin_trap();
    (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void op(std::string_view bytes) {
    nlohmann::json value = parseJsonBody(bytes);
    if (!value.is_object()) return;
    auto path = value.find("path");
    if (path == value.end() || !path->is_string()) return;
    const std::string& text = path->get_ref<const std::string&>();
    if (!invalidDbPath(text, DbPathLimits{}).empty()) return;
    for (std::string_view key : dbKeys(text))
        if (key.empty()) __builtin_trap();
    for (std::string_view parent : dbParents(text))
        if (!isUnder(text, parent)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0:
            request(bytes);
            break;
        case 1:
            percent(bytes);
            break;
        case 2:
            form(bytes);
            break;
        case 3:
            json(bytes);
            break;
        default:
            op(bytes);
            break;
    }
    return 0;
}
