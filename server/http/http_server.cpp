#include "server/http/http_server.hpp"

#include <fmt/format.h>

#include <future>

#include <nlohmann/json.hpp>

#include "server/core/open_files.hpp"
#include "server/http/server_core.hpp"

namespace hs::server {

namespace asio = boost::asio;

namespace {

// The parser refuses control characters in a target; this keeps a log line one line anyway.
std::string loggable(std::string_view text) {
    std::string out;
    // The unsigned char matters: bytes from 0x80 up would be negative in a signed char and pass
    // for control characters. A newline (0x0a) becomes "?", and text past 300 bytes is cut.
    for (unsigned char c : text.substr(0, 300)) out += c < 0x20 || c == 0x7f ? '?' : char(c);
    return out;
}

}  // namespace

HttpServer::Core::Core(HttpSettings s, Metrics& m)
    : settings(std::move(s)),
      metrics(m),
      router(settings.maxSegmentBytes),
      refused(m.counter("http_connections_refused_total",
                        "Connections closed at once because the server was at its limit")),
      refusedPerAddress(m.counter("http_connections_refused_per_address_total",
                                  "Connections closed at once because their address held its "
                                  "share of connections")),
      acceptFailures(m.counter("http_accept_failures_total",
                               "Accepts that failed (no file descriptor left, most often); the "
                               "listener pauses after each")),
      badFraming(m.counter("http_requests_refused_total",
                           "Requests refused unread and their connection closed, by reason",
                           {{"reason", "framing"}})),
      malformed(m.counter("http_requests_refused_total",
                          "Requests refused unread and their connection closed, by reason",
                          {{"reason", "malformed"}})),
      wsSlow(m.counter("websocket_slow_closed_total",
                       "WebSockets closed because more than websocket_max_queue frames or "
                       "websocket_max_queue_bytes waited for them")),
      wsIn(m.counter("websocket_messages_total", "WebSocket text frames",
                     {{"direction", "received"}})),
      wsOut(m.counter("websocket_messages_total", "WebSocket text frames",
                      {{"direction", "sent"}})) {}

// Descriptors kept for what is not a connection: the storage's files, Redis, the relay's
// socket, the log, an accept that is refused at once.
constexpr std::size_t kReservedDescriptors = 64;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

void HttpServer::Core::fitOpenFileLimit() {
    std::size_t limit = raiseOpenFileLimit();
    std::size_t room = limit > 2 * kReservedDescriptors ? limit - kReservedDescriptors : limit / 2;
    if (settings.maxConnections <= room) {
        log->info("open-file limit {}: room for max_connections {}", limit,
                  settings.maxConnections);
        return;
    }
    log->warn(
        "max_connections {} is more than the open-file limit of {} allows; at most {} "
        "connections (raise LimitNOFILE or ulimit -n to allow more)",
        settings.maxConnections, limit, room);
    settings.maxConnections = room;
}

void HttpServer::Core::accept() {
    acceptor.async_accept(asio::make_strand(io), [self = this](boost::system::error_code ec,
                                                               asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors the same accept fails at once again: pause rather than spin.
            self->acceptFailures.add();
            self->acceptLog.warn("accept failed: {}; pausing accepts for {} ms", ec.message(),
                                 kAcceptPause.count());
            self->acceptPause.expires_after(kAcceptPause);
            self->acceptPause.async_wait([self](boost::system::error_code waited) {
                if (!waited) self->accept();
            });
            return;
        }
        boost::system::error_code peerEc;
        auto peer = socket.remote_endpoint(peerEc);
        std::string address = peerEc ? "?" : peer.address().to_string();
        if (self->connections->load() >= self->settings.maxConnections) {
            self->refused.add();
            self->acceptLog.warn("{}: connection refused, at max_connections {}", address,
                                 self->settings.maxConnections);
            socket.close(ec);
        } else if (!self->admit(address)) {
            self->refusedPerAddress.add();
            self->acceptLog.warn("{}: connection refused, already {} connections from there",
                                 address, self->settings.maxConnectionsPerAddress);
            socket.close(ec);
        } else {
            startHttpSession(self, std::move(socket), address);
        }
        self->accept();
    });
}

bool HttpServer::Core::admit(const std::string& address) {
    std::lock_guard lock(sessionsMutex);
    auto found = perAddress.find(address);
    return found == perAddress.end() || found->second < settings.maxConnectionsPerAddress;
}

void HttpServer::Core::add(const std::shared_ptr<Drainable>& session, const std::string& address) {
    std::lock_guard lock(sessionsMutex);
    sessions[session.get()] = {session, address};
    ++perAddress[address];
    ++*connections;
}

void HttpServer::Core::remove(Drainable* session) {
    std::lock_guard lock(sessionsMutex);
    auto found = sessions.find(session);
    if (found == sessions.end()) return;
    auto count = perAddress.find(found->second.address);
    if (count != perAddress.end() && --count->second == 0) perAddress.erase(count);
    sessions.erase(found);
    --*connections;
}

void HttpServer::Core::record(const Route* route, std::string_view method, std::string_view path,
                              const std::string& remote, unsigned status, std::size_t bytes,
                              double seconds) {
    // The route's pattern is the label rather than the path received, which keeps the number of
    // series bounded by the routes however many different paths clients ask for.
    std::string label = route ? route->pattern : "unmatched";
    metrics
        .counter("http_requests_total", "HTTP requests answered, by route and status",
                 {{"route", label}, {"status", std::to_string(status)}})
        .add();
    metrics
        .histogram("http_request_duration_seconds", "Time from request read to answer written",
                   {{"route", label}}, Metrics::latencyBounds())
        .observe(seconds);
    if (settings.accessLog)
        log->info("{} {} {} {} {}B {:.3f}ms", remote, method,
                  loggable(path == "-" ? path : Router::redacted(route, path)), status, bytes,
                  seconds * 1000);
}

HttpServer::HttpServer(HttpSettings settings, Metrics& metrics)
    : core_(std::make_unique<Core>(std::move(settings), metrics)) {
    core_->router.add("GET", "/healthz", [](const Request&) {
        return Response::json(nlohmann::json{{"status", "ok"}});
    });
    core_->router.add("GET", "/metrics", [core = core_.get()](const Request&) {
        Response r = Response::text(core->metrics.render());
        r.contentType = "text/plain; version=0.0.4; charset=utf-8";
        return r;
    });
    metrics.gauge("http_connections", "Open HTTP and WebSocket connections",
                  [count = core_->connections] { return static_cast<double>(count->load()); });
}

HttpServer::~HttpServer() {
    // The loops must be joined before core_ goes, since they run on its io context and destroying
    // a joinable std::thread ends the process.
    stop();
}

Router& HttpServer::router() {
    return core_->router;
}

bool HttpServer::start(std::string& error) {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(core_->settings.bind, ec);
    if (ec) {
        error = fmt::format("bind address '{}' is not an IP address", core_->settings.bind);
        return false;
    }
    asio::ip::tcp::endpoint endpoint(address, core_->settings.port);
    auto& acceptor = core_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = fmt::format("cannot listen for HTTP on {}:{}: {}", core_->settings.bind,
                            core_->settings.port, ec.message());
        acceptor.close(ec);
        return false;
    }
    core_->fitOpenFileLimit();
    core_->accept();
    for (int i = 0; i < std::max(1, core_->settings.threads); ++i)
        core_->threads.emplace_back([core = core_.get()] { core->io.run(); });
    return true;
}

std::uint16_t HttpServer::port() const {
    boost::system::error_code ec;
    auto endpoint = core_->acceptor.local_endpoint(ec);
    // With a configured port of 0 this is the port the system picked; it is 0 while nothing is
    // bound.
    return ec ? 0 : endpoint.port();
}

std::string HttpServer::address() const {
    boost::system::error_code ec;
    auto endpoint = core_->acceptor.local_endpoint(ec);
    if (ec) return {};
    std::string host = endpoint.address().to_string();
    // The brackets separate an IPv6 address from the port, as in "[::1]:8080".
    if (endpoint.address().is_v6()) host = "[" + host + "]";
    return host + ":" + std::to_string(endpoint.port());
}

void HttpServer::stop() {
    if (core_->threads.empty()) return;
    core_->draining = true;
    // Closed on the loop, and waited for: a connection still in the backlog is then refused
    // rather than left hanging on a socket nobody accepts.
    std::promise<void> closed;
    asio::post(core_->io, [core = core_.get(), &closed] {
        boost::system::error_code ec;
        core->acceptor.close(ec);
        core->acceptPause.cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    std::vector<std::shared_ptr<Drainable>> live;
    {
        std::lock_guard lock(core_->sessionsMutex);
        for (auto& [raw, entry] : core_->sessions)
            if (auto s = entry.session.lock()) live.push_back(std::move(s));
    }
    for (auto& s : live) s->drain();
    live.clear();
    auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long>(core_->settings.drainSeconds * 1000));
    while (core_->connections->load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    core_->work.reset();
    core_->io.stop();
    for (auto& t : core_->threads) t.join();
    core_->threads.clear();
}

}  // namespace hs::server
