// One keep-alive HTTP connection: read a request within the limits, route it, write the
// answer, then read the next (requests on one connection are answered in order).
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <chrono>
#include <ctime>
#include <optional>

#include "server/http/framing.hpp"
#include "server/http/percent.hpp"
#include "server/http/server_core.hpp"
#include "server/http/websocket_session.hpp"

namespace hs::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// The Date header's form (RFC 9110's IMF-fixdate): "Sat, 02 Jan 2027 10:30:00 GMT".
std::string httpDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// Splits the query string into decoded pairs; a refusal when a value fails its checks.
std::optional<Response> parseQuery(std::string_view query, std::size_t maxBytes,
                                   std::map<std::string, std::string>& out) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        // Without a further "&" the rest becomes empty, which ends the loop after this pair.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        Decoded key = percentDecode(pair.substr(0, eq), maxBytes, true);
        // A parameter without "=" gets an empty value: "a&b=1" gives a = "" and b = "1".
        Decoded value =
            percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1),
                          maxBytes, true);
        for (const Decoded* d : {&key, &value})
            if (!d->ok())
                return Response::error(400, "bad_request",
                                       std::string("query parameter is ") + describe(d->error));
        // emplace leaves an existing key alone, so the first of two equal names wins: "a=1&a=2"
        // gives a = "1".
        out.emplace(std::move(key.text), std::move(value.text));
    }
    return std::nullopt;
}

class HttpSession : public Drainable, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(HttpServer::Core* core, asio::ip::tcp::socket socket, std::string remote)
        : core_(core), stream_(std::move(socket)), remote_(std::move(remote)) {
        beast::error_code ec;
        stream_.socket().set_option(asio::ip::tcp::no_delay(true), ec);
    }

    void start() {
        // The accept handler does not run on this socket's strand, so the first read is moved
        // there. It can't be started in the constructor, where shared_from_this() doesn't work
        // yet.
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }

    void drain() override {
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            // Closing an idle socket makes the pending read fail, and onRead() then calls close(),
            // which unregisters the session. A busy session is left to finish: write() sees
            // `draining` and closes after the answer.
            if (!self->busy_) self->stream_.socket().close();
        });
    }

    // A handler's answer, possibly from another thread.
    void answer(Response response) {
        asio::post(stream_.get_executor(),
                   [self = shared_from_this(), response = std::move(response)]() mutable {
                       self->write(std::move(response));
                   });
    }

private:
    // Carries a handler's answer back to the session and, by owning it, lets the handler answer
    // after onRead() has returned.
    struct Sink : ResponseSink {
        std::shared_ptr<HttpSession> session;
        explicit Sink(std::shared_ptr<HttpSession> s) : session(std::move(s)) {}
        void deliver(Response response) override { session->answer(std::move(response)); }
    };

    void read() {
        if (core_->draining) return close();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(core_->settings.maxHeaderBytes));
        parser_->body_limit(core_->settings.maxBodyBytes);
        stream_.expires_after(std::chrono::milliseconds(
            static_cast<long>(core_->settings.idleTimeoutSeconds * 1000)));
        // The header first: how the body is framed is checked before any of it is read.
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (!ec && !framedSoundly(*self->parser_))
                                        return self->refuseFraming();
                                    if (ec || self->parser_->is_done()) return self->onRead(ec);
                                    http::async_read(self->stream_, self->buffer_, *self->parser_,
                                                     [self](beast::error_code bodyEc, std::size_t) {
                                                         self->onRead(bodyEc);
                                                     });
                                });
    }

    void refuseFraming() {
        core_->refusedLog.warn(
            "{}: refused a request whose Transfer-Encoding does not end in chunked", remote_);
        core_->badFraming.add();
        refuse(400, "bad_request", "Transfer-Encoding must end in chunked");
    }

    void onRead(beast::error_code ec) {
        started_ = Clock::now();
        route_ = nullptr;
        if (ec == http::error::body_limit)
            return refuse(413, "body_too_large", "the request body is over the limit");
        if (ec == http::error::header_limit)
            return refuse(431, "headers_too_large", "the request headers are over the limit");
        if (ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            core_->refusedLog.warn("{}: refused a request that is not valid HTTP/1.1 ({})", remote_,
                                   ec.message());
            core_->malformed.add();
            return refuse(400, "bad_request", "the request is not valid HTTP/1.1");
        }
        if (ec) return close();

        busy_ = true;
        BeastRequest raw = parser_->release();
        Request request;
        request.remote = remote_;
        keepAlive_ = raw.keep_alive();
        version_ = raw.version();
        method_ = std::string(raw.method_string());
        request.methodName = method_;
        credentials_ = raw.find(http::field::authorization) != raw.end();
        for (const auto& field : raw)
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        request.bodyText = std::move(raw.body());
        std::string_view target(raw.target().data(), raw.target().size());
        std::size_t question = target.find('?');
        request.path = std::string(target.substr(0, question));
        path_ = request.path;
        if (request.path.empty() || request.path[0] != '/')
            return write(Response::error(400, "bad_request", "the target is not a path"));
        if (question != std::string_view::npos)
            if (auto refusal = parseQuery(target.substr(question + 1),
                                          core_->settings.maxSegmentBytes, request.query))
                return write(std::move(*refusal));

        bool upgrade = beast::websocket::is_upgrade(raw);
        auto match = core_->router.match(request, upgrade);
        route_ = match.route;
        if (!match.route) return write(std::move(*match.refusal));
        if (upgrade) {
            auto refusal = upgradeToWebSocket(core_, stream_, request, raw, *match.route);
            if (refusal) return write(std::move(*refusal));
            core_->record(route_, method_, path_, remote_, 101, 0, elapsed());
            // The WebSocket session owns the connection now.
            upgraded_ = closed_ = true;
            core_->remove(this);
            return;
        }
        match.route->handler(request, Responder(std::make_shared<Sink>(shared_from_this())));
    }

    void refuse(unsigned status, std::string_view code, std::string_view message) {
        // No usable request exists, so the fields write() and record() use get fixed values: 11 is
        // HTTP/1.1 and "-" marks the unknown method and path. The connection must close, because
        // unread bytes of the refused request would otherwise be parsed as the next one.
        busy_ = true;
        keepAlive_ = false;
        version_ = 11;
        method_ = "-";
        path_ = "-";
        write(Response::error(status, code, message));
    }

    double elapsed() const {
        return std::chrono::duration<double>(Clock::now() - started_).count();
    }

    void write(Response response) {
        if (upgraded_) return;
        auto reply = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(response.status), version_);
        reply->set(http::field::content_type, response.contentType);
        reply->set(http::field::date, httpDate(std::chrono::system_clock::now()));
        for (auto& [name, value] : response.headers) reply->set(name, value);
        // A bearer token was missing or refused: say which scheme to use, and why (RFC 6750).
        if (response.status == 401 && reply->find(http::field::www_authenticate) == reply->end())
            reply->set(http::field::www_authenticate,
                       credentials_ ? "Bearer realm=\"hideandseek\", error=\"invalid_token\""
                                    : "Bearer realm=\"hideandseek\"");
        reply->body() = std::move(response.body);
        reply->keep_alive(keepAlive_ && !core_->draining);
        reply->prepare_payload();
        if (method_ == "HEAD") return send(headersOnly(*reply), reply->result_int(), 0);
        send(reply, reply->result_int(), reply->body().size());
    }

    // The headers of a GET's answer, its length included, without the body.
    static std::shared_ptr<http::response<http::empty_body>> headersOnly(
        const http::response<http::string_body>& full) {
        auto head =
            std::make_shared<http::response<http::empty_body>>(full.result(), full.version());
        for (const auto& field : full) head->set(field.name_string(), field.value());
        head->keep_alive(full.keep_alive());
        return head;
    }

    template <class Message>
    void send(std::shared_ptr<Message> reply, unsigned status, std::size_t bytes) {
        http::async_write(
            stream_, *reply,
            [self = shared_from_this(), reply, status, bytes](beast::error_code ec, std::size_t) {
                self->core_->record(self->route_, self->method_, self->path_, self->remote_, status,
                                    bytes, self->elapsed());
                self->busy_ = false;
                if (ec || !reply->keep_alive()) return self->close();
                self->read();
            });
    }

    void close() {
        // Makes close() run once, so the session is unregistered a single time.
        if (closed_) return;
        closed_ = true;
        beast::error_code ec;
        stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        stream_.socket().close(ec);
        core_->remove(this);
    }

    HttpServer::Core* core_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string remote_;
    // The request being answered.
    const Route* route_ = nullptr;
    std::string method_, path_;
    bool credentials_ = false;  // the request carried an Authorization header
    unsigned version_ = 11;
    bool keepAlive_ = true;
    Clock::time_point started_;
    bool busy_ = false;
    bool upgraded_ = false;
    bool closed_ = false;
};

}  // namespace

void startHttpSession(HttpServer::Core* core, asio::ip::tcp::socket socket, std::string remote) {
    auto session = std::make_shared<HttpSession>(core, std::move(socket), remote);
    core->add(session, remote);
    session->start();
}

}  // namespace hs::server
