/*
 * Runs an HTTP listener and a database WebSocket for tests on a single io_context thread. Each
 * accepted socket starts as an HttpSession, which answers from the scripted routes or, for an
 * upgrade at /db/ws with an accepted bearer token, passes its socket on to a DbSession. The
 * DbSessions share one value tree, and a change to it is reported to the matching subscriptions of
 * every live session. Routes, tokens and the recorded traffic are guarded by mutex_, while the
 * tree and the session list are touched on the loop thread alone, so calls from a test thread
 * reach them through run().
 */
#include "support/test_backend.hpp"

#include <chrono>
#include <deque>
#include <future>

namespace hs::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Each pending handler holds a shared_ptr to the session, which keeps it alive while an operation
// is outstanding. The backend's own list holds weak pointers, so a finished session simply expires
// there.
class TestBackend::DbSession : public std::enable_shared_from_this<DbSession> {
public:
    DbSession(TestBackend& backend, tcp::socket socket)
        : backend_(backend), ws_(std::move(socket)) {}

    // Both counters rise before the handshake ends. A failed handshake takes back openSockets_
    // only, so socketsOpened_ counts attempts that passed the token check.
    void start(http::request<http::string_body> upgrade) {
        ++backend_.openSockets_;
        ++backend_.socketsOpened_;
        ws_.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->read();
            else
                --self->backend_.openSockets_;
        });
    }

    // A WebSocket stream allows one outstanding write, so only the message that finds the outbox
    // empty starts one. Of three sends in a row, the first writes and the other two wait for
    // writeNext() to reach them.
    void send(const nlohmann::json& message) {
        outbox_.push_back(message.dump());
        if (outbox_.size() == 1) writeNext();
    }

    // Closes the TCP socket without a WebSocket close frame, so the client sees an abrupt loss.
    // The pending read then fails, and that is where openSockets_ goes down.
    void close() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    // Subscriptions of this socket, by the client's id.
    std::map<int, std::string> subscriptions;
    std::vector<nlohmann::json> heldReads;
    std::string token;

private:
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                --self->backend_.openSockets_;
                return;
            }
            auto message = nlohmann::json::parse(beast::buffers_to_string(self->buffer_.data()),
                                                 nullptr, false);
            self->buffer_.consume(self->buffer_.size());
            {
                // Recorded before it is handled, so a test that has seen the reply also finds the
                // message in received().
                std::lock_guard lock(self->backend_.mutex_);
                self->backend_.received_.push_back(message);
            }
            self->handle(message);
            self->read();
        });
    }

    void writeNext() {
        // The buffer points into the front string, so that entry must stay in the outbox until the
        // write completes.
        ws_.async_write(asio::buffer(outbox_.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec) return;
                            self->outbox_.pop_front();
                            if (!self->outbox_.empty()) self->writeNext();
                        });
    }

    void handle(const nlohmann::json& m) {
        std::string op = m.value("op", "");
        nlohmann::json id = m.value("id", nlohmann::json());
        std::string path = m.value("path", "");
        if (op == "auth") {
            token = m.value("token", "");
        } else if (op == "set") {
            // Already on the loop thread, this applies at once: a writer that also subscribes gets
            // the report before the acknowledgement.
            backend_.setValue(path, m["value"]);
            send({{"id", id}, {"ok", true}});
        } else if (op == "get") {
            // Only reads are held; sets and subscriptions that arrive later are still answered and
            // so overtake them.
            if (backend_.holdReads_) return heldReads.push_back(m);
            answerRead(m);
        } else if (op == "sub") {
            if (path.rfind("forbidden", 0) == 0) {
                send({{"id", id}, {"error", {{"code", 403}, {"message", "Permission denied"}}}});
                return;
            }
            // Stored before report(), which looks the path up by id. The client gets the
            // acknowledgement first, then the current value.
            subscriptions[id.get<int>()] = path;
            send({{"id", id}, {"ok", true}});
            report(id.get<int>());
        } else if (op == "unsub") {
            subscriptions.erase(id.get<int>());
        }
    }

public:
    void answerRead(const nlohmann::json& m) {
        auto value = backend_.tree_.get(m.value("path", ""));
        send({{"id", m["id"]}, {"ok", true}, {"value", value ? *value : nlohmann::json()}});
    }

    // Sends the value at the subscription's own path, whichever path was written, and null when
    // nothing is there.
    void report(int subscription) {
        const std::string& path = subscriptions[subscription];
        auto value = backend_.tree_.get(path);
        send({{"sub", subscription}, {"path", path}, {"value", value ? *value : nlohmann::json()}});
    }

private:
    TestBackend& backend_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
};

class TestBackend::HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(TestBackend& backend, tcp::socket socket)
        : backend_(backend), stream_(std::move(socket)) {}

    void read() {
        // On a kept-alive connection this clears the previous request; buffer_ stays, as it may
        // already hold bytes of the next one.
        request_ = {};
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) self->respond();
                         });
    }

private:
    void respond() {
        BackendRequest seen{std::string(request_.method_string()), std::string(request_.target()),
                            request_.body(), std::string(request_[http::field::authorization]),
                            std::string(request_[http::field::content_type])};
        // An accepted upgrade is not added to requests_. A refused token falls through to the
        // routes and gets the 404 below unless a test scripted one.
        if (websocket::is_upgrade(request_) && seen.target == "/db/ws") {
            std::string bearer = seen.authorization;
            if (bearer.rfind("Bearer ", 0) == 0 && backend_.tokenAccepted(bearer.substr(7))) {
                auto session = std::make_shared<DbSession>(backend_, stream_.release_socket());
                session->token = bearer.substr(7);
                backend_.sessions_.push_back(session);
                session->start(std::move(request_));
                return;
            }
        }
        // The handler is copied under the lock and called after it is released, so it may itself
        // call route() or requests() without deadlock.
        Route route;
        {
            std::lock_guard lock(backend_.mutex_);
            backend_.requests_.push_back(seen);
            // "GET /me?fields=id" looks up "GET /me"; with no question mark, find() returns npos
            // and the whole target is kept.
            std::string key = seen.method + " " + seen.target.substr(0, seen.target.find('?'));
            if (auto found = backend_.routes_.find(key); found != backend_.routes_.end())
                route = found->second;
        }
        BackendReply reply =
            route ? route(seen)
                  : BackendReply{404, R"({"error": {"code": 404, "message": "no route"}})"};
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(reply.status), request_.version());
        response->set(http::field::content_type, reply.contentType);
        response->body() = reply.body;
        response->keep_alive(request_.keep_alive());
        response->prepare_payload();
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (!ec && response->keep_alive()) self->read();
                          });
    }

    TestBackend& backend_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
};

TestBackend::TestBackend() {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // Queued before the thread starts, because io_.run() returns at once when it has no work.
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

TestBackend::~TestBackend() {
    io_.stop();
    thread_.join();
}

void TestBackend::accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;
        std::make_shared<HttpSession>(*this, std::move(socket))->read();
        accept();
    });
}

// The task is captured by reference, which holds because the caller waits for it. Never call this
// from the loop thread: it would wait for itself.
void TestBackend::run(std::function<void()> task) {
    std::promise<void> done;
    asio::post(io_, [&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void TestBackend::route(const std::string& methodAndPath, Route handler) {
    std::lock_guard lock(mutex_);
    routes_[methodAndPath] = std::move(handler);
}

std::vector<BackendRequest> TestBackend::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TestBackend::acceptToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    tokens_.insert(token);
}

void TestBackend::refuseToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    tokens_.erase(token);
}

bool TestBackend::tokenAccepted(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return tokens_.count(token) > 0;
}

void TestBackend::holdReads(bool hold) {
    run([this, hold] {
        holdReads_ = hold;
        if (hold) return;
        // Values are looked up now, not when the read arrived, so writes made during the hold show
        // in the answers.
        for (auto& weak : sessions_)
            if (auto session = weak.lock()) {
                for (auto& m : session->heldReads) session->answerRead(m);
                session->heldReads.clear();
            }
    });
}

// openSockets() falls only once the failed reads are handled, which can be after this returns, so
// wait for it.
void TestBackend::dropConnections() {
    run([this] {
        for (auto& weak : sessions_)
            if (auto session = weak.lock()) session->close();
        sessions_.clear();
    });
}

void TestBackend::setValue(const std::string& path, const nlohmann::json& value) {
    auto apply = [this, path, value] {
        tree_.set(path, value);
        for (auto& weak : sessions_)
            if (auto session = weak.lock())
                for (auto& [id, watched] : session->subscriptions)
                    if (watched.rfind(path, 0) == 0 || path.rfind(watched, 0) == 0)
                        session->report(id);
    };
    // A "set" message arrives here on the loop thread, where run() would block forever.
    if (thread_.get_id() == std::this_thread::get_id())
        apply();
    else
        run(apply);
}

std::vector<nlohmann::json> TestBackend::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool TestBackend::waitFor(const std::function<bool()>& done, double seconds) {
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    // The condition is tested before the deadline, so it is checked at least once even with zero
    // seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace hs::test
