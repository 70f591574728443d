#pragma once
// One client WebSocket over TCP (ws://, from an http:// address) or TLS (wss://, from an
// https:// address, the server's certificate and host name checked), driven on the caller's
// io_context. Callbacks run on that context's thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "platform/services/web_address.hpp"

namespace hs {

class WebSocketConnection {
public:
    // `error` is "" on success, else the stage and the cause ("connect: Connection refused").
    using Done = std::function<void(const std::string& error)>;

    // Nullptr with `error` set when the TLS settings cannot be used (an unreadable ca_file).
    static std::unique_ptr<WebSocketConnection> make(boost::asio::io_context& io,
                                                     const WebAddress& to, const TlsSettings& tls,
                                                     std::string& error);
    virtual ~WebSocketConnection() = default;

    // Resolves, connects, shakes hands (TLS, then WebSocket at `target` with `bearer`), all
    // within `timeout`.
    virtual void open(const std::string& target, const std::string& bearer,
                      std::chrono::milliseconds timeout, Done done) = 0;
    virtual void write(const std::string& text, Done done) = 0;  // `text` outlives the call
    virtual void read(boost::beast::flat_buffer& into, Done done) = 0;
    virtual void close() = 0;
};

}  // namespace hs
