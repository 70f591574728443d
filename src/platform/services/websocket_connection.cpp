#include "platform/services/websocket_connection.hpp"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace hs {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <class Stream>
class Connection final : public WebSocketConnection {
public:
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    // `context` is for TLS only; each connection keeps its own, so settings that change
    // later never pull it from under a socket still in use.
    Connection(asio::io_context& io, WebAddress to, std::unique_ptr<ssl::context> context)
        : to_(std::move(to)),
          context_(std::move(context)),
          resolver_(io),
          ws_(makeStream(io, context_.get())) {}

    void open(const std::string& target, const std::string& bearer,
              std::chrono::milliseconds timeout, Done done) override {
        resolver_.async_resolve(
            to_.host, to_.port,
            [this, target, bearer, timeout, done](beast::error_code ec,
                                                  tcp::resolver::results_type found) {
                if (ec) return done("resolve: " + ec.message());
                beast::get_lowest_layer(ws_).expires_after(timeout);
                beast::get_lowest_layer(ws_).async_connect(
                    found, [this, target, bearer, done](beast::error_code ec2, tcp::endpoint) {
                        if (ec2) return done("connect: " + ec2.message());
                        secure(target, bearer, done);
                    });
            });
    }

    void write(const std::string& text, Done done) override {
        ws_.async_write(asio::buffer(text), [done](beast::error_code ec, std::size_t) {
            done(ec ? "write: " + ec.message() : "");
        });
    }

    void read(beast::flat_buffer& into, Done done) override {
        ws_.async_read(into, [done](beast::error_code ec, std::size_t) {
            done(ec ? "read: " + ec.message() : "");
        });
    }

    void close() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    static websocket::stream<Stream> makeStream(asio::io_context& io, ssl::context* context) {
        if constexpr (kTls)
            return websocket::stream<Stream>(io, *context);
        else
            return websocket::stream<Stream>(io);
    }

    void secure(const std::string& target, const std::string& bearer, Done done) {
        if constexpr (kTls) {
            auto& tls = ws_.next_layer();
            // The name goes out for the server to pick its certificate, and the certificate
            // must be for that name.
            if (!SSL_set_tlsext_host_name(tls.native_handle(), to_.host.c_str()))
                return done("TLS: the host name " + to_.host + " cannot be sent");
            tls.set_verify_callback(ssl::host_name_verification(to_.host));
            tls.async_handshake(ssl::stream_base::client,
                                [this, target, bearer, done](beast::error_code ec) {
                                    if (ec) return done("TLS handshake: " + tlsError(ec));
                                    handshake(target, bearer, done);
                                });
        } else {
            handshake(target, bearer, done);
        }
    }

    // OpenSSL's reason for a failed check ("certificate verify failed") with what it found
    // wrong with the certificate.
    std::string tlsError(const beast::error_code& ec) {
        std::string why = ec.message();
        if constexpr (kTls) {
            const long verify = SSL_get_verify_result(ws_.next_layer().native_handle());
            if (verify != X509_V_OK)
                why += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
        }
        return why;
    }

    void handshake(const std::string& target, const std::string& bearer, Done done) {
        ws_.set_option(websocket::stream_base::decorator([bearer](websocket::request_type& req) {
            req.set(beast::http::field::authorization, "Bearer " + bearer);
        }));
        const bool defaultPort = to_.port == (to_.tls ? "443" : "80");
        ws_.async_handshake(
            defaultPort ? to_.host : to_.hostAndPort(), target, [this, done](beast::error_code ec) {
                if (ec) return done("handshake: " + ec.message());
                beast::get_lowest_layer(ws_).expires_never();
                ws_.set_option(
                    websocket::stream_base::timeout::suggested(beast::role_type::client));
                done("");
            });
    }

    WebAddress to_;
    std::unique_ptr<ssl::context> context_;
    tcp::resolver resolver_;
    websocket::stream<Stream> ws_;
};

}  // namespace

std::unique_ptr<WebSocketConnection> WebSocketConnection::make(asio::io_context& io,
                                                               const WebAddress& to,
                                                               const TlsSettings& tls,
                                                               std::string& error) {
    if (!to.tls) return std::make_unique<Connection<PlainStream>>(io, to, nullptr);
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    beast::error_code ec;
    context->set_default_verify_paths(ec);
    if (!ec && !tls.caFile.empty()) context->load_verify_file(tls.caFile, ec);
    if (ec) {
        error =
            "TLS: " + (tls.caFile.empty() ? std::string("the system's certificates") : tls.caFile) +
            ": " + ec.message();
        return nullptr;
    }
    context->set_verify_mode(ssl::verify_peer);
    return std::make_unique<Connection<TlsStream>>(io, to, std::move(context));
}

}  // namespace hs
