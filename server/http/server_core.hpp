#pragma once
// What the listener's sessions share. Internal to server/http.
#include <boost/asio.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/core/log.hpp"
#include "server/core/throttled_log.hpp"
#include "server/http/http_server.hpp"

namespace hs::server {

// A connection the server can ask to wind down when it drains.
class Drainable {
public:
    virtual ~Drainable() = default;
    virtual void drain() = 0;
};

struct HttpServer::Core {
    Core(HttpSettings s, Metrics& m);

    HttpSettings settings;
    Metrics& metrics;
    Router router;
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor{io};
    // Keeps the loops running while every connection waits on a handler working elsewhere.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{
        io.get_executor()};
    std::vector<std::thread> threads;
    std::atomic<bool> draining{false};
    std::shared_ptr<spdlog::logger> log = serviceLog("http");

    std::mutex sessionsMutex;
    struct Entry {
        std::weak_ptr<Drainable> session;
        std::string address;
    };
    std::unordered_map<Drainable*, Entry> sessions;
    std::unordered_map<std::string, std::size_t> perAddress;  // open connections by peer address
    // Waits out a failed accept (no descriptor left, most often) before the next.
    boost::asio::steady_timer acceptPause{io};
    // Shared with the metrics gauge, which may be read after the listener is gone.
    std::shared_ptr<std::atomic<std::size_t>> connections =
        std::make_shared<std::atomic<std::size_t>>(0);

    Counter& refused;
    Counter& refusedPerAddress;
    Counter& acceptFailures;
    ThrottledLog acceptLog{log};
    // Requests refused before routing, closing their connection: bad framing (a body whose
    // end is unknown, the smuggling kind) and anything else that is not HTTP/1.1.
    Counter& badFraming;
    Counter& malformed;
    ThrottledLog refusedLog{log};
    Counter& wsSlow;
    ThrottledLog slowLog{log};
    Counter& wsIn;
    Counter& wsOut;

    void accept();
    // Lowers maxConnections to what the open-file limit leaves room for, saying so.
    void fitOpenFileLimit();
    // False (and the connection is refused) when its address holds its share already.
    bool admit(const std::string& address);
    void add(const std::shared_ptr<Drainable>& session, const std::string& address);
    void remove(Drainable* session);
    // Counts and logs one answered request.
    void record(const Route* route, std::string_view method, std::string_view path,
                const std::string& remote, unsigned status, std::size_t bytes, double seconds);
};

// Starts serving one accepted connection.
void startHttpSession(HttpServer::Core* core, boost::asio::ip::tcp::socket socket,
                      std::string remote);

}  // namespace hs::server
