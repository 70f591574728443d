#include <gtest/gtest.h>

// Before Asio: boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/http/http_server.hpp"
#include "support/http_probe.hpp"

namespace hs::server {
namespace {

using test::HttpProbe;

class Listener : public ::testing::Test {
protected:
    void start(HttpSettings settings = {}) {
        // Set whatever the caller passed: port 0 lets the system pick a free port, which
        // server->port() reports once the server has started.
        settings.port = 0;
        settings.accessLog = false;
        server = std::make_unique<HttpServer>(settings, metrics);
        Router& r = server->router();
        r.add("GET", "/echo/{text}",
              [](const Request& q) { return Response::text(q.param("text")); });
        r.add("GET", "/query", [](const Request& q) { return Response::text(q.queryValue("p")); });
        r.add("POST", "/body",
              [](const Request& q) { return Response::text(std::to_string(q.body().size())); });
        // The handler returns before the answer exists and a thread sends it later. laterCalled
        // tells a test that the request has reached the handler. A promise can be set only once,
        // so a test may ask for /later a single time.
        r.add("GET", "/later", Handler([this](Request&, Responder responder) {
                  laterCalled.set_value();
                  workers.emplace_back([responder = std::move(responder)]() mutable {
                      // Long enough for a test to call stop() while this answer is still
                      // outstanding.
                      std::this_thread::sleep_for(std::chrono::milliseconds(200));
                      responder.send(Response::text("late"));
                  });
              }));
        // The Responder is destroyed without being used, which the client must see as a 500 and
        // not as a hang.
        r.add("GET", "/dropped", Handler([](Request&, Responder) {}));
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        probe = std::make_unique<HttpProbe>(server->port());
    }
    void TearDown() override {
        // Joined first, because each thread holds a Responder of the running server, and
        // destroying a joinable std::thread would end the program.
        for (auto& t : workers) t.join();
        // A test may have stopped the server already, so stop() has to accept a second call.
        if (server) server->stop();
    }

    // Declared before server and therefore destroyed after it.
    Metrics metrics;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<HttpProbe> probe;
    std::vector<std::thread> workers;
    std::promise<void> laterCalled;
};

std::string errorCode(const test::ProbeReply& reply) {
    // Parsing without exceptions turns bad JSON into a value that is not an object, so the
    // caller's comparison fails and shows the body instead of throwing.
    auto j = nlohmann::json::parse(reply.body, nullptr, false);
    if (!j.is_object() || !j.contains("error")) return "not a JSON error: " + reply.body;
    EXPECT_TRUE(j["error"]["message"].is_string());
    return j["error"]["code"].get<std::string>();
}

TEST_F(Listener, AnswersRoutesHealthAndMetrics) {
    start();
    auto health = probe->get("/healthz");
    EXPECT_EQ(health.status, 200u);
    EXPECT_EQ(nlohmann::json::parse(health.body)["status"], "ok");
    EXPECT_EQ(probe->get("/echo/a%20b").body, "a b");
    EXPECT_EQ(probe->get("/query?x=1&p=a+b%21").body, "a b!");
    EXPECT_EQ(probe->get("/later").body, "late");

    auto metricsReply = probe->get("/metrics");
    EXPECT_EQ(metricsReply.status, 200u);
    EXPECT_EQ(metricsReply.headers["Content-Type"].rfind("text/plain; version=0.0.4", 0), 0u);
    const std::string& text = metricsReply.body;
    EXPECT_NE(text.find("# TYPE hideandseek_http_requests_total counter"), std::string::npos);
    EXPECT_NE(text.find("http_requests_total{route=\"/echo/{text}\",status=\"200\"} 1"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("http_request_duration_seconds_bucket{route=\"/later\",le=\"+Inf\"} 1"),
              std::string::npos);
    EXPECT_NE(text.find("http_connections "), std::string::npos);
}

// Every answer is dated, HEAD is served wherever GET is (its headers, no body), a path that
// exists for other methods says which in Allow, and a 401 names the bearer scheme.
TEST_F(Listener, FollowsTheHttpConventions) {
    start();
    server->router().add("GET", "/private", [](const Request&) {
        return Response::error(401, "unauthorized", "sign in first");
    });
    for (const char* path : {"/healthz", "/echo/x", "/no/such/path"})
        EXPECT_EQ(probe->get(path).headers["Date"].size(), 29u) << path;  // IMF-fixdate
    EXPECT_NE(probe->get("/healthz").headers["Date"].find(" GMT"), std::string::npos);

    auto refused = probe->request("DELETE", "/echo/x");
    EXPECT_EQ(refused.status, 405u);
    EXPECT_EQ(refused.headers["Allow"], "GET, HEAD");
    EXPECT_EQ(probe->request("GET", "/body").headers["Allow"], "POST");

    EXPECT_EQ(probe->get("/private").headers["WWW-Authenticate"], "Bearer realm=\"hideandseek\"");
    EXPECT_EQ(
        probe->get("/private", {{"Authorization", "Bearer nonsense"}}).headers["WWW-Authenticate"],
        "Bearer realm=\"hideandseek\", error=\"invalid_token\"");

    // HEAD: the GET's status and length, then nothing; read raw, as a parser would wait for a
    // body.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), server->port()});
    const std::string head = "HEAD /echo/hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    boost::asio::write(socket, boost::asio::buffer(head));
    std::string raw;
    boost::system::error_code ec;
    char buffer[1024];
    while (std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec)) raw.append(buffer, n);
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("Content-Length: 5\r\n"), std::string::npos) << raw;
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "") << raw;
}

TEST_F(Listener, RefusesBadRequestsWithJsonErrors) {
    // Limits small enough to cross with short inputs: a body of 200 against 100, a header of 2000
    // against 1024, and a path segment of 17 against 16.
    HttpSettings settings;
    settings.maxBodyBytes = 100;
    settings.maxHeaderBytes = 1024;
    settings.maxSegmentBytes = 16;
    start(settings);
    struct Case {
        std::string raw;
        unsigned status;
        const char* code;
    };
    std::string big(200, 'x');
    // In "%C3%28" the second byte cannot continue the first, so it is not UTF-8. "%01" is a
    // control character, and "Host h" lacks its colon.
    const Case cases[] = {
        {"GET /nowhere HTTP/1.1\r\nHost: h\r\n\r\n", 404, "not_found"},
        {"DELETE /healthz HTTP/1.1\r\nHost: h\r\n\r\n", 405, "method_not_allowed"},
        {"GET /echo/%C3%28 HTTP/1.1\r\nHost: h\r\n\r\n", 400, "bad_request"},
        {"GET /echo/" + std::string(17, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", 400, "bad_request"},
        {"GET /query?p=%01 HTTP/1.1\r\nHost: h\r\n\r\n", 400, "bad_request"},
        {"POST /body HTTP/1.1\r\nHost: h\r\nContent-Length: 200\r\n\r\n" + big, 413,
         "body_too_large"},
        {"GET /healthz HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(2000, 'y') + "\r\n\r\n", 431,
         "headers_too_large"},
        {"GET /healthz HTTP/1.1\r\nHost h\r\n\r\n", 400, "bad_request"},
        {"GET /dropped HTTP/1.1\r\nHost: h\r\n\r\n", 500, "internal"},
    };
    for (const Case& c : cases) {
        auto reply = probe->send(c.raw);
        EXPECT_EQ(reply.status, c.status) << c.raw.substr(0, 60);
        EXPECT_EQ(errorCode(reply), c.code) << c.raw.substr(0, 60);
    }
    // The server is still there.
    EXPECT_EQ(probe->get("/healthz").status, 200u);
}

TEST_F(Listener, KeepsConnectionsAliveAndAnswersInOrder) {
    start();
    std::string raw;
    for (int i = 0; i < 3; ++i)
        raw += "GET /echo/n" + std::to_string(i) + " HTTP/1.1\r\nHost: h\r\n\r\n";
    namespace beast = boost::beast;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), server->port()});
    // All three requests leave in one write before any reply is read, so the server must keep the
    // connection open and answer n0, n1, n2 in that order.
    boost::asio::write(stream, boost::asio::buffer(raw));
    // Shared by all the reads, because one read may already take in the start of the next reply; a
    // new buffer each time would lose those bytes.
    beast::flat_buffer buffer;
    for (int i = 0; i < 3; ++i) {
        beast::http::response<beast::http::string_body> reply;
        beast::http::read(stream, buffer, reply);
        EXPECT_EQ(reply.body(), "n" + std::to_string(i));
    }
}

TEST_F(Listener, StopLetsARequestInProgressFinish) {
    start();
    auto pending = std::async(std::launch::async, [this] { return probe->get("/later"); });
    // Waits until the handler has the request. Without this, stop() could come first and there
    // would be nothing in progress to finish.
    laterCalled.get_future().wait();
    server->stop();
    EXPECT_EQ(pending.get().body, "late");
    EXPECT_EQ(probe->get("/healthz").status, 0u);  // no longer listening
}

TEST_F(Listener, UpgradesWebSocketsAndRefusesWhenTheHandlerSays) {
    start();
    std::atomic<int> closed{0};
    server->router().websocket(
        "/ws/{room}",
        [&](const Request& q, const std::shared_ptr<WebSocket>& ws) -> std::optional<Response> {
            // A returned Response refuses the upgrade; nullopt at the end accepts it.
            if (q.param("room") == "locked")
                return Response::error(401, "unauthorized", "no token");
            // The callback is stored in the socket itself, so capturing the shared_ptr would make
            // the socket keep itself alive for good.
            std::weak_ptr<WebSocket> weak = ws;
            // Sent before the handler has accepted, yet the client must get it as its first
            // message after the handshake.
            ws->send("hello " + q.param("room"));
            ws->onMessage = [weak](std::string_view text) {
                if (auto s = weak.lock()) s->send("echo " + std::string(text));
            };
            ws->onClose = [&closed] { ++closed; };
            return std::nullopt;
        });

    namespace beast = boost::beast;
    boost::asio::io_context io;
    beast::websocket::stream<beast::tcp_stream> ws(io);
    beast::get_lowest_layer(ws).connect(
        {boost::asio::ip::make_address("127.0.0.1"), server->port()});
    ws.handshake("127.0.0.1", "/ws/lobby");
    beast::flat_buffer buffer;
    ws.read(buffer);
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), "hello lobby");
    buffer.clear();
    // The temporary string is enough because this write blocks until it is done; an asynchronous
    // one would need a buffer that lives longer.
    ws.write(boost::asio::buffer(std::string("ping")));
    ws.read(buffer);
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), "echo ping");
    ws.close(beast::websocket::close_code::normal);
    // The close callback runs on the server's side in its own time, so this polls for up to 200
    // times 5 ms, one second.
    for (int i = 0; i < 200 && closed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(closed, 1);

    // A refused upgrade is an ordinary HTTP response, so the probe can read its status and JSON
    // body.
    auto refused = probe->send(
        "GET /ws/locked HTTP/1.1\r\nHost: h\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    EXPECT_EQ(refused.status, 401u);
    EXPECT_EQ(errorCode(refused), "unauthorized");
}

}  // namespace
}  // namespace hs::server
