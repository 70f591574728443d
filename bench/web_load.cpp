// Load tool for the web services: leaderboard add-then-list requests from 64 keep-alive
// connections against the server on one core, beside a bare Boost.Beast server answering 200
// measured in the same run with the same client; then list requests on a board of 100,000.
//   build/web_load [--seconds S] [--connections N] [--entries N] [--access-log]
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
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/core/log.hpp"
#include "server/web/web_services.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the threads created after this call on one core only (the server's), or on the rest.
void pinTo(bool serverCore) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (serverCore)
        CPU_SET(0, &set);
    else
        for (int c = 1; c < std::max(2, cores); ++c) CPU_SET(c, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The baseline: Beast's bare keep-alive 200, one event loop.
class BareServer {
public:
    BareServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~BareServer() {
        io_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Session : std::enable_shared_from_this<Session> {
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> reply;
        explicit Session(asio::ip::tcp::socket s) : stream(std::move(s)) {
            stream.socket().set_option(asio::ip::tcp::no_delay(true));
        }
        void read() {
            request = {};
            http::async_read(stream, buffer, request,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return;
                                 self->reply = {http::status::ok, self->request.version()};
                                 self->reply.set(http::field::content_type, "text/plain");
                                 self->reply.body() = "OK";
                                 self->reply.keep_alive(self->request.keep_alive());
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

// `connections` keep-alive connections, each sending the next target as soon as the last
// answer is in, for `seconds`; the targets cycle per connection.
Result load(std::uint16_t port, int connections, double seconds,
            const std::function<std::string(int connection, long n)>& target) {
    asio::io_context io;
    std::vector<double> latencies;
    std::mutex mutex;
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

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    int connections = 64;
    int entries = 100000;
    bool accessLog = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::stod(argv[++i]);
        else if (a == "--connections" && i + 1 < argc)
            connections = std::stoi(argv[++i]);
        else if (a == "--entries" && i + 1 < argc)
            entries = std::stoi(argv[++i]);
        else if (a == "--access-log")
            accessLog = true;
        else {
            std::printf(
                "usage: web_load [--seconds S] [--connections N] [--entries N] [--access-log]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    auto dir = std::filesystem::temp_directory_path() / ("hs-web-load-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    hs::server::setLogLevel(accessLog ? "info" : "warn");

    // Servers first, on core 0: every thread they start stays there.
    pinTo(true);
    BareServer bare;
    hs::server::Metrics metrics;
    hs::server::WebSettings settings;
    settings.http.port = 0;
    settings.http.accessLog = accessLog;
    settings.http.maxConnections = 1000;
    hs::server::WebServices web(settings, dir.string(), metrics);
    std::string error;
    if (!web.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    pinTo(false);

    const auto codes = hs::server::developmentCodes();
    Result baseline = load(bare.port(), connections, seconds, [](int, long) { return "/"; });
    Result mixed = load(web.port(), connections, seconds, [&](int id, long n) {
        if (n % 2) return "/lb/" + codes.read + "/xml/10";
        return "/lb/" + codes.write + "/add/player" + std::to_string((id * 7919 + n) % 5000) + "/" +
               std::to_string((n * 131) % 100000);
    });
    std::printf("bare Beast 200:        %9.0f req/s  p50 %.3f ms  p99 %.3f ms\n",
                baseline.perSecond, baseline.p50, baseline.p99);
    std::printf("leaderboard add+list:  %9.0f req/s  p50 %.3f ms  p99 %.3f ms  (%.2fx the bare)\n",
                mixed.perSecond, mixed.p50, mixed.p99, mixed.perSecond / baseline.perSecond);

    // A board of `entries` names, written in one transaction while the server is down; the
    // restarted server loads it into its ranking.
    std::int64_t board = web.leaderboardStore().open(codes);
    web.stop();
    {
        hs::server::Storage storage(hs::server::Storage::fileIn(dir.string()), 1);
        storage.call([&](hs::server::Database& db) {
            std::mt19937 random(7);
            db.transaction([&] {
                auto& insert = db.prepare(
                    "INSERT INTO lb_entries (board, name, score, seq) VALUES (?, ?, ?, ?)");
                for (int i = 0; i < entries; ++i)
                    insert
                        .bind(board, "filler" + std::to_string(i),
                              static_cast<std::int64_t>(random() % 1000000), i + 1000000)
                        .run();
            });
        });
    }
    pinTo(true);
    auto loadStarted = Clock::now();
    hs::server::WebServices loaded(settings, dir.string(), metrics);
    double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - loadStarted).count();
    if (!loaded.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    pinTo(false);
    std::printf("server start with %d entries on the board: %.0f ms\n", entries, loadMs);
    auto list = [&](long) { return "/lb/" + codes.read + "/xml/10"; };
    Result one = load(loaded.port(), 1, seconds, [&](int, long n) { return list(n); });
    Result many = load(loaded.port(), connections, seconds, [&](int, long n) { return list(n); });
    std::printf("list, %d entries, 1 connection:   %8.0f req/s  p50 %.3f ms  p99 %.3f ms\n",
                entries, one.perSecond, one.p50, one.p99);
    std::printf("list, %d entries, %d connections: %8.0f req/s  p50 %.3f ms  p99 %.3f ms\n",
                entries, connections, many.perSecond, many.p50, many.p99);
    loaded.stop();
    std::filesystem::remove_all(dir);
    return 0;
}
