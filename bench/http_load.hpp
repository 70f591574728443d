#pragma once
// What the HTTP load tools share: pinning the server and the client to their cores, the
// baseline (Beast's bare keep-alive 200 on one event loop) and a closed-loop load of
// keep-alive connections with its rate and latencies.
#include <pthread.h>
#include <sched.h>

// Before Asio: boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace hs::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

// Runs the threads created after this call on one core only (the server's), or on the rest:
// the first of the cores this process was given (taskset) and the others, so a run pinned to
// a few cores stays on them.
inline void pinTo(bool serverCore) {
    static const cpu_set_t given = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        return set;
    }();
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &given)) ++first;
    cpu_set_t set = given;
    if (serverCore) {
        CPU_ZERO(&set);
        CPU_SET(first, &set);
    } else if (CPU_COUNT(&given) > 1) {
        CPU_CLR(first, &set);
    }
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The baseline: Beast's bare keep-alive 200, one event loop.
class BareServer {
public:
    // Port 0 lets the system pick a free port, which port() reports. The first accept is queued
    // before the thread starts, so run() has work and doesn't return at once.
    BareServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // An accept is still pending here, so without stop() run() would not return and the join would
    // hang.
    ~BareServer() {
        io_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    // One connection. Its handlers hold a shared_ptr to it, so it lives while an operation is
    // pending; after an error nothing new is started, the last pointer goes and the socket closes.
    struct Session : std::enable_shared_from_this<Session> {
        beast::tcp_stream stream;
        // Kept between requests, since a read may take in bytes of the following one.
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> reply;
        explicit Session(asio::ip::tcp::socket s) : stream(std::move(s)) {
            stream.socket().set_option(asio::ip::tcp::no_delay(true));
        }
        void read() {
            // Beast needs an empty message to parse into.
            request = {};
            http::async_read(stream, buffer, request,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return;
                                 // The reply is a member because async_write still uses it after
                                 // this handler has returned.
                                 self->reply = {http::status::ok, self->request.version()};
                                 self->reply.set(http::field::content_type, "text/plain");
                                 self->reply.body() = "OK";
                                 self->reply.keep_alive(self->request.keep_alive());
                                 // Sets Content-Length (2 for "OK"), by which the client finds the
                                 // end of the reply on a connection that stays open.
                                 self->reply.prepare_payload();
                                 http::async_write(self->stream, self->reply,
                                                   [self](beast::error_code wec, std::size_t) {
                                                       if (!wec) self->read();
                                                   });
                             });
        }
    };
    void accept() {
        acceptor_.async_accept([this](beast::error_code ec, asio::ip::tcp::socket s) {
            if (!ec) std::make_shared<Session>(std::move(s))->read();
            // One async_accept takes one connection, so it is armed again, after an error too.
            accept();
        });
    }
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

struct Result {
    double perSecond = 0;
    double p50 = 0, p99 = 0;  // milliseconds
};

// `connections` keep-alive connections (with an Authorization header when one is given), each
// sending the next target as soon as the last
// answer is in, for `seconds`; the targets cycle per connection.
inline Result load(std::uint16_t port, int connections, double seconds,
                   const std::function<std::string(int connection, long n)>& target,
                   const std::string& authorization = "") {
    asio::io_context io;
    std::vector<double> latencies;
    std::atomic<long> done{0};
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    struct Client : std::enable_shared_from_this<Client> {
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::empty_body> request;
        http::response<http::string_body> reply;
        std::vector<double> seen;
        Clock::time_point sent;
        long n = 0;
        explicit Client(asio::io_context& c) : stream(c) {}
    };
    std::vector<std::shared_ptr<Client>> clients;
    std::function<void(std::shared_ptr<Client>, int)> next = [&](std::shared_ptr<Client> c,
                                                                 int id) {
        if (Clock::now() >= end) return;
        c->request = {http::verb::get, target(id, c->n++), 11};
        c->request.set(http::field::host, "127.0.0.1");
        if (!authorization.empty()) c->request.set(http::field::authorization, authorization);
        c->sent = Clock::now();
        http::async_write(c->stream, c->request, [&, c, id](beast::error_code ec, std::size_t) {
            if (ec) return;
            c->reply = {};
            http::async_read(
                c->stream, c->buffer, c->reply, [&, c, id](beast::error_code rec, std::size_t) {
                    if (rec || c->reply.result_int() != 200) {
                        std::fprintf(stderr, "request failed: %s %u\n", rec.message().c_str(),
                                     c->reply.result_int());
                        return;
                    }
                    c->seen.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - c->sent).count());
                    ++done;
                    next(c, id);
                });
        });
    };
    for (int i = 0; i < connections; ++i) {
        auto c = std::make_shared<Client>(io);
        c->stream.connect({asio::ip::make_address("127.0.0.1"), port});
        c->stream.socket().set_option(asio::ip::tcp::no_delay(true));
        clients.push_back(c);
    }
    auto started = Clock::now();
    for (int i = 0; i < connections; ++i) next(clients[i], i);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) threads.emplace_back([&] { io.run(); });
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    for (auto& c : clients) latencies.insert(latencies.end(), c->seen.begin(), c->seen.end());
    std::sort(latencies.begin(), latencies.end());
    Result r;
    r.perSecond = done / elapsed;
    if (!latencies.empty()) {
        r.p50 = latencies[latencies.size() / 2];
        r.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return r;
}

// One POST on a fresh connection; a reply other than 200 ends the tool with a message.
inline std::string postOnce(std::uint16_t port, const std::string& target, const std::string& body,
                            const char* type) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    http::request<http::string_body> request(http::verb::post, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, type);
    request.body() = body;
    request.prepare_payload();
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    if (response.result_int() / 100 != 2) {
        std::fprintf(stderr, "%s: %u %s\n", target.c_str(), response.result_int(),
                     response.body().c_str());
        std::exit(1);
    }
    return response.body();
}

}  // namespace hs::bench
