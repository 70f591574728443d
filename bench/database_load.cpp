// Load tool for the realtime database, against the server's web side in process with real
// accounts and ID tokens:
//  1. fan-out: N WebSocket subscribers on one path, one set, the time until the last of them
//     has the value (p50, p99 over the sets), beside Redis PUBLISH to N subscribers of one
//     channel in the same run (a redis-server of its own on a free loopback port);
//  2. authenticated read-once (GET /db/{path}.json with the ID token) on one core, beside a
//     bare Boost.Beast 200 on the same core with the same client.
// The server under test and redis-server run on core 0, the clients on the other cores.
//   build/bench/database_load [--subscribers N] [--sets N] [--seconds S] [--connections N]
#include <signal.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include <boost/beast/websocket.hpp>

#include "http_load.hpp"
#include "server/core/log.hpp"
#include "server/web/web_services.hpp"

using namespace hs::bench;
namespace websocket = beast::websocket;

namespace {

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The marker a set or a publish carries: "@000042@", found verbatim in either wire format.
std::string marker(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "@%06d@", n);
    return text;
}

// Reads many sockets on a few threads and notes when every one of them has seen a marker.
class Arrivals {
public:
    explicit Arrivals(const std::vector<int>& fds, int threads = 4) : fds_(fds), seen_(fds.size()) {
        for (int t = 0; t < threads; ++t) {
            int poll = epoll_create1(0);
            for (std::size_t i = t; i < fds.size(); i += threads) {
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.u64 = i;
                epoll_ctl(poll, EPOLL_CTL_ADD, fds[i], &event);
            }
            polls_.push_back(poll);
            threads_.emplace_back([this, poll] { run(poll); });
        }
    }
    ~Arrivals() {
        stop_ = true;
        for (auto& t : threads_) t.join();
        for (int p : polls_) close(p);
        for (int fd : fds_) close(fd);
    }
    // Arms for marker n; returns when every socket has it (or after 10 s), with the moment
    // the last one did.
    std::optional<Clock::time_point> await(int n, const std::function<void()>& send) {
        {
            std::lock_guard lock(mutex_);
            target_ = marker(n);
            count_ = 0;
        }
        send();
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ == fds_.size(); }))
            return std::nullopt;
        return last_;
    }

private:
    void run(int poll) {
        epoll_event events[64];
        char buffer[65536];
        while (!stop_) {
            int n = epoll_wait(poll, events, 64, 50);
            for (int e = 0; e < n; ++e) {
                std::size_t i = events[e].data.u64;
                ssize_t got = read(fds_[i], buffer, sizeof buffer);
                if (got <= 0) continue;
                std::string& carry = seen_[i];
                carry.append(buffer, got);
                std::lock_guard lock(mutex_);
                if (!target_.empty() && carry.find(target_) != std::string::npos) {
                    carry.clear();
                    if (++count_ == fds_.size()) {
                        last_ = Clock::now();
                        done_.notify_all();
                    }
                } else if (carry.size() > 64) {
                    carry.erase(0, carry.size() - 16);
                }
            }
        }
    }

    std::vector<int> fds_;
    std::vector<std::string> seen_;  // per socket, its own reader thread only
    std::vector<int> polls_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    std::string target_;
    std::size_t count_ = 0;
    Clock::time_point last_;
};

struct Percentiles {
    double p50 = 0, p99 = 0;
};

Percentiles percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// Runs `sets` rounds (after a few not counted) of send-and-wait, in milliseconds.
std::optional<Percentiles> fanOut(Arrivals& arrivals, int sets,
                                  const std::function<void(int)>& send) {
    std::vector<double> samples;
    for (int n = 0; n < sets + 5; ++n) {
        Clock::time_point sent;
        auto last = arrivals.await(n, [&] {
            sent = Clock::now();
            send(n);
        });
        if (!last) {
            std::fprintf(stderr, "round %d: not every subscriber got the value within 10 s\n", n);
            return std::nullopt;
        }
        if (n >= 5) samples.push_back(millis(*last - sent));
    }
    return percentiles(samples);
}

int tcpConnect(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads until `text` ends what has arrived.
bool readUntil(int fd, const std::string& text) {
    std::string got;
    char buffer[4096];
    while (!got.ends_with(text)) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, n);
    }
    return true;
}

class RedisServer {
public:
    // Starts redis-server on a free loopback port, pinned to the server's core; pid() is 0 when it
    // cannot.
    RedisServer() {
        asio::io_context io;
        asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        port_ = probe.local_endpoint().port();
        probe.close();
        std::string port = std::to_string(port_);
        pid_ = fork();
        if (pid_ == 0) {
            pinTo(true);
            execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
                   "--save", "", "--appendonly", "no", "--maxclients", "20000", "--loglevel",
                   "warning", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            int fd = tcpConnect(port_);
            if (fd >= 0) {
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
    }
    ~RedisServer() { stop(); }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    pid_t pid() const { return pid_; }
    std::uint16_t port() const { return port_; }

private:
    pid_t pid_ = 0;
    std::uint16_t port_ = 0;
};

std::optional<Percentiles> redisFanOut(int subscribers, int sets) {
    RedisServer redis;
    if (!redis.pid()) {
        std::fprintf(stderr, "redis-server could not be started (scripts/bootstrap installs it)\n");
        return std::nullopt;
    }
    std::vector<int> fds;
    for (int i = 0; i < subscribers; ++i) {
        int fd = tcpConnect(redis.port());
        const char* subscribe = "SUBSCRIBE fan\r\n";
        if (fd < 0 || write(fd, subscribe, std::strlen(subscribe)) < 0 || !readUntil(fd, ":1\r\n"))
            return std::nullopt;
        fds.push_back(fd);
    }
    int publisher = tcpConnect(redis.port());
    Arrivals arrivals(fds);
    std::string reply = ":" + std::to_string(subscribers) + "\r\n";
    auto result = fanOut(arrivals, sets, [&](int n) {
        std::string command = "PUBLISH fan " + marker(n) + "\r\n";
        if (write(publisher, command.data(), command.size()) < 0 || !readUntil(publisher, reply))
            std::fprintf(stderr, "PUBLISH failed\n");
    });
    close(publisher);
    return result;
}

// A WebSocket on /db/ws with the ID token; the socket's descriptor once `path` is
// subscribed and its first report read.
int subscriber(std::uint16_t port, const std::string& token, const std::string& path) {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws(io);
    beast::get_lowest_layer(ws).connect({asio::ip::make_address("127.0.0.1"), port});
    ws.set_option(websocket::stream_base::decorator(
        [&](websocket::request_type& r) { r.set(http::field::authorization, "Bearer " + token); }));
    ws.handshake("127.0.0.1", "/db/ws");
    ws.write(asio::buffer(nlohmann::json{{"op", "sub"}, {"id", 1}, {"path", path}}.dump()));
    beast::flat_buffer buffer;
    ws.read(buffer);  // the ack
    buffer.consume(buffer.size());
    ws.read(buffer);  // the current value
    int fd = dup(beast::get_lowest_layer(ws).socket().native_handle());
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Signs up an account and returns its id and ID token, as the game gets them.
std::pair<std::string, std::string> signIn(std::uint16_t port, const std::string& name) {
    const char* form = "application/x-www-form-urlencoded";
    std::string credentials = "username=" + name + "&password=correct+horse+battery";
    auto account = nlohmann::json::parse(postOnce(port, "/accounts", credentials, form));
    auto access = nlohmann::json::parse(
        postOnce(port, "/oauth/token", "grant_type=password&" + credentials, form));
    auto user = nlohmann::json::parse(postOnce(
        port, "/auth/signin", nlohmann::json{{"access_token", access["access_token"]}}.dump(),
        "application/json"));
    return {account["user_id"], user["id_token"]};
}

}  // namespace

int main(int argc, char** argv) {
    int subscribers = 1000, sets = 100, connections = 64;
    double seconds = 5;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--subscribers" && i + 1 < argc)
            subscribers = std::stoi(argv[++i]);
        else if (a == "--sets" && i + 1 < argc)
            sets = std::stoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::stod(argv[++i]);
        else if (a == "--connections" && i + 1 < argc)
            connections = std::stoi(argv[++i]);
        else {
            std::printf(
                "usage: database_load [--subscribers N] [--sets N] [--seconds S] "
                "[--connections N]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    auto dir = std::filesystem::temp_directory_path() / ("hs-db-load-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    hs::server::setLogLevel("warn");

    // Servers first, on core 0: every thread they start stays there.
    pinTo(true);
    BareServer bare;
    hs::server::Metrics metrics;
    hs::server::WebSettings settings;
    settings.http.port = 0;
    settings.http.accessLog = false;
    settings.http.maxConnections = 20000;
    // Every connection comes from loopback.
    settings.http.maxConnectionsPerAddress = settings.http.maxConnections;
    settings.accounts.loginLimits = {1 << 30, 1 << 30, 60};
    settings.database.reads = {1e9, 1e9};
    settings.database.writes = {1e9, 1e9};
    auto web = std::make_unique<hs::server::WebServices>(settings, dir.string(), metrics);
    std::string error;
    if (!web->start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    pinTo(false);

    // Plain names rather than a structured binding: clang 14 cannot capture those in a lambda.
    const auto ownerSession = signIn(web->port(), "owner");
    const std::string& owner = ownerSession.first;
    const std::string& ownerToken = ownerSession.second;
    auto [reader, readerToken] = signIn(web->port(), "reader");
    const std::string path = "users/" + owner + "/OnlineStatus";

    // 1. Fan-out.
    std::optional<Percentiles> ours;
    {
        std::vector<int> fds;
        for (int i = 0; i < subscribers; ++i)
            fds.push_back(subscriber(web->port(), readerToken, path));
        Arrivals arrivals(fds);
        asio::io_context io;
        websocket::stream<beast::tcp_stream> writer(io);
        beast::get_lowest_layer(writer).connect({asio::ip::make_address("127.0.0.1"), web->port()});
        beast::get_lowest_layer(writer).socket().set_option(asio::ip::tcp::no_delay(true));
        writer.set_option(websocket::stream_base::decorator([&](websocket::request_type& r) {
            r.set(http::field::authorization, "Bearer " + ownerToken);
        }));
        writer.handshake("127.0.0.1", "/db/ws");
        beast::flat_buffer buffer;
        ours = fanOut(arrivals, sets, [&](int n) {
            writer.write(asio::buffer(
                nlohmann::json{{"op", "set"}, {"id", n}, {"path", path}, {"value", marker(n)}}
                    .dump()));
            writer.read(buffer);  // the acknowledgement
            buffer.consume(buffer.size());
        });
    }
    auto redis = redisFanOut(subscribers, sets);
    if (ours)
        std::printf("fan-out to %d WebSocket subscribers: p50 %.3f ms  p99 %.3f ms (%d sets)\n",
                    subscribers, ours->p50, ours->p99, sets);
    if (redis)
        std::printf("Redis PUBLISH to %d subscribers:     p50 %.3f ms  p99 %.3f ms\n", subscribers,
                    redis->p50, redis->p99);
    if (ours && redis)
        std::printf(
            "fan-out / Redis:                     p50 %.2fx  p99 %.2fx  (goal: at most 2x)\n",
            ours->p50 / redis->p50, ours->p99 / redis->p99);

    // 2. Authenticated read-once beside the bare 200.
    Result baseline = load(bare.port(), connections, seconds, [](int, long) { return "/"; });
    Result reads = load(
        web->port(), connections, seconds, [&](int, long) { return "/db/" + path + ".json"; },
        "Bearer " + readerToken);
    std::printf("bare Beast 200:              %9.0f req/s  p50 %.3f ms  p99 %.3f ms\n",
                baseline.perSecond, baseline.p50, baseline.p99);
    std::printf(
        "authenticated read-once:     %9.0f req/s  p50 %.3f ms  p99 %.3f ms  (%.2fx the bare; "
        "goal: at least 0.5x)\n",
        reads.perSecond, reads.p50, reads.p99, reads.perSecond / baseline.perSecond);
    web->stop();
    web.reset();
    std::filesystem::remove_all(dir);
    return ours && redis ? 0 : 1;
}
