#include "db_client.hpp"

// Before Asio: boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/http_probe.hpp"

namespace hs::test {

// The connection, on a thread of its own: writes in order, every message read into the inbox.
class DbClient::Socket {
public:
    Socket(std::uint16_t port, const std::string& token) : ws_(io_) {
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
    ~Socket() {
        boost::asio::post(io_, [this] { boost::beast::get_lowest_layer(ws_).close(); });
        if (thread_.joinable()) thread_.join();
    }

    bool open() const { return open_; }

    void sendText(std::string text) {
        if (!open_) return;
        boost::asio::post(io_, [this, text = std::move(text)]() mutable {
            outbox_.push_back(std::move(text));
            if (outbox_.size() == 1) writeNext();
        });
    }

    std::optional<nlohmann::json> next(double seconds) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                          [this] { return !inbox_.empty() || ended_; });
        if (inbox_.empty()) return std::nullopt;
        auto out = std::move(inbox_.front());
        inbox_.pop_front();
        return out;
    }

    bool closedByServer(double seconds) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return ended_; });
    }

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
};

DbClient::DbClient(std::uint16_t port, const std::string& token)
    : socket_(std::make_unique<Socket>(port, token)) {}

DbClient::~DbClient() = default;

bool DbClient::open() const {
    return socket_->open();
}

unsigned DbClient::upgradeStatus(std::uint16_t port, const std::string& token) {
    return HttpProbe(port)
        .send(
            "GET /db/ws HTTP/1.1\r\nHost: h\r\nConnection: Upgrade\r\nUpgrade: "
            "websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
            "dGhlIHNhbXBsZSBub25jZQ==\r\nAuthorization: Bearer " +
            token + "\r\n\r\n")
        .status;
}

void DbClient::sendText(std::string text) {
    socket_->sendText(std::move(text));
}

std::optional<nlohmann::json> DbClient::next(double seconds) {
    return socket_->next(seconds);
}

bool DbClient::closedByServer(double seconds) {
    return socket_->closedByServer(seconds);
}

}  // namespace hs::test
