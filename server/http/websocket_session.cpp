#include "server/http/websocket_session.hpp"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <optional>

namespace hs::server {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;

namespace {

class WebSocketSession : public WebSocket,
                         public Drainable,
                         public std::enable_shared_from_this<WebSocketSession> {
public:
    using Executor = beast::tcp_stream::executor_type;

    WebSocketSession(HttpServer::Core* core, Executor executor, std::string remote)
        : core_(core), executor_(std::move(executor)), remote_(std::move(remote)) {}

    // Takes over the connection, on its strand; frames sent before this wait in the queue.
    void accept(beast::tcp_stream&& stream, const BeastRequest& request) {
        ws_.emplace(std::move(stream));
        auto& ws = *ws_;
        beast::get_lowest_layer(ws).expires_never();
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.idle_timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(core_->settings.webSocketIdleSeconds));
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        ws.read_message_max(core_->settings.maxWebSocketMessageBytes);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->finish();
            self->open_ = true;
            self->read();
            self->flush();
        });
    }

    void send(std::string text) override {
        asio::post(executor_, [self = shared_from_this(), text = std::move(text)] {
            if (self->closed_ || self->closing_) return;
            const HttpSettings& limits = self->core_->settings;
            if (self->queue_.size() >= limits.maxWebSocketQueue ||
                self->queuedBytes_ + text.size() > limits.maxWebSocketQueueBytes) {
                self->core_->wsSlow.add();
                self->core_->slowLog.warn(
                    "websocket {} too slow: {} frames ({} bytes) queued, closing", self->remote_,
                    self->queue_.size(), self->queuedBytes_);
                // The frame being written stays until its write completes: it owns the bytes.
                self->queue_.erase(self->queue_.begin() + (self->writing_ ? 1 : 0),
                                   self->queue_.end());
                self->queuedBytes_ = self->queue_.empty() ? 0 : self->queue_.front().size();
                self->closing_ = true;
                // A write under way may never finish for a peer that does not read: the
                // connection is cut, which ends that write too.
                if (self->writing_)
                    beast::get_lowest_layer(*self->ws_).close();
                else
                    self->shut(websocket::close_code::policy_error);
                return;
            }
            self->queuedBytes_ += text.size();
            self->queue_.push_back(std::move(text));
            self->flush();
        });
    }

    void close() override {
        asio::post(executor_, [self = shared_from_this()] { self->closeOnStrand(); });
    }

    void drain() override { close(); }

    const std::string& remote() const override { return remote_; }

    // A refused upgrade: the socket never opens and its callbacks are dropped.
    void discard() {
        closed_ = true;
        onClose = nullptr;
        onMessage = nullptr;
    }

private:
    // While a write runs, its handler goes on flushing and calls shut after the last frame, so
    // frames queued before the close are still sent. On an open socket with no write running, the
    // queue is already empty.
    void closeOnStrand() {
        if (closed_ || closing_) return;
        closing_ = true;
        if (!writing_) shut(websocket::close_code::going_away);
    }

    void read() {
        ws_->async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->finish();
            if (!self->ws_->got_text()) {
                self->closing_ = true;
                if (!self->writing_) self->shut(websocket::close_code::bad_payload);
                return;
            }
            std::string message = beast::buffers_to_string(self->buffer_.data());
            // async_read appends to the buffer, so a message left in it would run into the next.
            self->buffer_.consume(self->buffer_.size());
            self->core_->wsIn.add();
            // Once closing, messages are read but no longer handed on. The next read starts only
            // after the callback returns, which keeps messages in order.
            if (self->onMessage && !self->closing_) self->onMessage(message);
            self->read();
        });
    }

    void flush() {
        if (!open_ || writing_ || queue_.empty() || closed_) return;
        writing_ = true;
        ws_->text(true);
        ws_->async_write(asio::buffer(queue_.front()),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             if (ec) return self->finish();
                             self->core_->wsOut.add();
                             self->queuedBytes_ -= self->queue_.front().size();
                             self->queue_.pop_front();
                             if (self->closing_ && self->queue_.empty())
                                 self->shut(websocket::close_code::going_away);
                             else
                                 self->flush();
                         });
    }

    void shut(websocket::close_code code) {
        // Before the handshake is done no close frame can be sent, so the TCP socket is closed
        // instead. The pending async_accept then fails, and its call to finish does nothing.
        if (!open_) {
            if (ws_) beast::get_lowest_layer(*ws_).close();
            return finish();
        }
        ws_->async_close(code, [self = shared_from_this()](beast::error_code) { self->finish(); });
    }

    void finish() {
        if (closed_) return;
        closed_ = true;
        // Callbacks often hold this socket; dropping them breaks the cycle.
        auto closed = std::move(onClose);
        onClose = nullptr;
        onMessage = nullptr;
        if (closed) closed();
        core_->remove(this);
    }

    HttpServer::Core* core_;
    Executor executor_;
    std::optional<websocket::stream<beast::tcp_stream>> ws_;
    std::string remote_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace

std::optional<Response> upgradeToWebSocket(HttpServer::Core* core, beast::tcp_stream& stream,
                                           Request& request, const BeastRequest& handshake,
                                           const Route& route) {
    auto session = std::make_shared<WebSocketSession>(core, stream.get_executor(), request.remote);
    if (auto refusal = route.upgrade(request, session)) {
        session->discard();
        return refusal;
    }
    core->add(session, request.remote);
    session->accept(std::move(stream), handshake);
    return std::nullopt;
}

}  // namespace hs::server
