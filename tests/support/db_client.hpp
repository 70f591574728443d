#pragma once
// A blocking client of the database WebSocket for tests: sends ops, reads replies by id, and
// keeps subscription reports, in arrival order, apart from them.
// Before Asio: boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/http_probe.hpp"

namespace hs::test {

class DbClient {
public:
    // Connects to /db/ws, with the token as bearer when not empty.
    DbClient(std::uint16_t port, const std::string& token) : ws_(io_) {
        namespace beast = boost::beast;
        beast::get_lowest_layer(ws_).connect({boost::asio::ip::make_address("127.0.0.1"), port});
        if (!token.empty())
            ws_.set_option(beast::websocket::stream_base::decorator(
                [token](beast::websocket::request_type& req) {
                    req.set(beast::http::field::authorization, "Bearer " + token);
                }));
        beast::error_code ec;
        ws_.handshake("127.0.0.1", "/db/ws", ec);
        open_ = !ec;
        if (!open_) return;
        read();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~DbClient() {
        boost::asio::post(io_, [this] { boost::beast::get_lowest_layer(ws_).close(); });
        if (thread_.joinable()) thread_.join();
    }

    bool open() const { return open_; }
    // The status answering an upgrade request with this bearer token (101 when accepted).
    static unsigned upgradeStatus(std::uint16_t port, const std::string& token) {
        return HttpProbe(port)
            .send(
                "GET /db/ws HTTP/1.1\r\nHost: h\r\nConnection: Upgrade\r\nUpgrade: "
                "websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
                "dGhlIHNhbXBsZSBub25jZQ==\r\nAuthorization: Bearer " +
                token + "\r\n\r\n")
            .status;
    }

    void send(const nlohmann::json& op) { sendText(op.dump()); }
    void sendText(std::string text) {
        if (!open_) return;
        boost::asio::post(io_, [this, text = std::move(text)]() mutable {
            outbox_.push_back(std::move(text));
            if (outbox_.size() == 1) writeNext();
        });
    }

    // The next message of any kind, or nothing when none comes within `seconds` (or the
    // connection has closed).
    std::optional<nlohmann::json> next(double seconds = 5) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                          [this] { return !inbox_.empty() || ended_; });
        if (inbox_.empty()) return std::nullopt;
        auto out = std::move(inbox_.front());
        inbox_.pop_front();
        return out;
    }
    // Whether the server has closed the connection (within `seconds`).
    bool closedByServer(double seconds = 5) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return ended_; });
    }

    // The reply to op `id`, keeping the subscription reports that come before it.
    std::optional<nlohmann::json> reply(long long id, double seconds = 5) {
        while (auto message = next(seconds)) {
            if (message->contains("sub")) {
                reports.push_back(*message);
                continue;
            }
            if (message->value("id", -1LL) == id) return message;
            others.push_back(*message);
        }
        return std::nullopt;
    }

    // Sends an op with a fresh id and waits for its reply.
    std::optional<nlohmann::json> call(nlohmann::json op, double seconds = 5) {
        long long id = nextId_++;
        op["id"] = id;
        send(op);
        return reply(id, seconds);
    }
    std::optional<nlohmann::json> set(const std::string& path, const nlohmann::json& value) {
        return call({{"op", "set"}, {"path", path}, {"value", value}});
    }
    std::optional<nlohmann::json> get(const std::string& path) {
        return call({{"op", "get"}, {"path", path}});
    }

    // The next subscription report, from those kept or the socket.
    std::optional<nlohmann::json> report(double seconds = 5) {
        while (reports.empty()) {
            auto message = next(seconds);
            if (!message) return std::nullopt;
            if (message->contains("sub"))
                reports.push_back(*message);
            else
                others.push_back(*message);
        }
        auto out = reports.front();
        reports.pop_front();
        return out;
    }

    std::deque<nlohmann::json> reports, others;

private:
    void read() {
        ws_.async_read(buffer_, [this](boost::beast::error_code ec, std::size_t) {
            std::lock_guard lock(mutex_);
            if (ec) {
                ended_ = true;
            } else {
                inbox_.push_back(nlohmann::json::parse(
                    boost::beast::buffers_to_string(buffer_.data()), nullptr, false));
                buffer_.consume(buffer_.size());
            }
            arrived_.notify_all();
            if (!ec) read();
        });
    }
    void writeNext() {
        ws_.async_write(boost::asio::buffer(outbox_.front()),
                        [this](boost::beast::error_code ec, std::size_t) {
                            if (ec) return;
                            outbox_.pop_front();
                            if (!outbox_.empty()) writeNext();
                        });
    }

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;  // io thread only
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<nlohmann::json> inbox_;
    bool ended_ = false;
    bool open_ = false;
    long long nextId_ = 1;
};

}  // namespace hs::test
