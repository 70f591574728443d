#pragma once
// A stand-in back end for client tests: an HTTP listener on a free loopback port whose routes
// each test scripts, and a database WebSocket at /db/ws that keeps values in memory, answers
// in order and records what it was sent. Tests can hold reads back, refuse tokens and drop
// every connection, to see what the clients make of it. Everything runs on one thread.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <nlohmann/json.hpp>

#include "platform/services/cloud_database.hpp"

namespace hs::test {

struct BackendRequest {
    std::string method, target, body, authorization, contentType;
};

struct BackendReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

class TestBackend {
public:
    using Route = std::function<BackendReply(const BackendRequest&)>;

    TestBackend();
    ~TestBackend();

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    // "POST /oauth/token" -> reply. The lookup ignores a query string.
    void route(const std::string& methodAndPath, Route handler);
    std::vector<BackendRequest> requests() const;

    // Database socket controls.
    void acceptToken(const std::string& token);  // bearer tokens the socket accepts
    void refuseToken(const std::string& token);
    void holdReads(bool hold);  // held reads get no answer until released
    void dropConnections();
    void setValue(const std::string& path, const nlohmann::json& value);  // as another client
    std::vector<nlohmann::json> received() const;  // every message, in arrival order
    int openSockets() const { return openSockets_.load(); }
    int socketsOpened() const { return socketsOpened_.load(); }

    // Waits (real time, pumping nothing) until `done` holds or `seconds` pass.
    static bool waitFor(const std::function<bool()>& done, double seconds = 5);

private:
    class HttpSession;
    class DbSession;
    void accept();
    bool tokenAccepted(const std::string& token) const;
    void run(std::function<void()> task);  // on the loop thread, waiting for it

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<BackendRequest> requests_;
    std::vector<nlohmann::json> received_;
    std::set<std::string> tokens_;

    // Loop thread only.
    JsonTree tree_;
    bool holdReads_ = false;
    std::vector<std::weak_ptr<DbSession>> sessions_;
    std::atomic<int> openSockets_ = 0, socketsOpened_ = 0;
};

}  // namespace hs::test
