#include "platform/services/server_cloud_database.hpp"

#include <algorithm>
#include <deque>
#include <future>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "platform/log.hpp"
#include "platform/services/websocket_connection.hpp"

namespace hs {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// How long a withdrawn token or the end of the client waits for the last answers.
constexpr std::chrono::milliseconds kLastWordsWait{1000};

// Fractions of a millisecond are cut off; 0.25 seconds gives 250.
std::chrono::milliseconds millis(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// A missing value and a JSON null both mean that nothing is stored at the path.
std::optional<nlohmann::json> valueOf(const nlohmann::json& message) {
    auto found = message.find("value");
    if (found == message.end() || found->is_null()) return std::nullopt;
    return *found;
}

}  // namespace

// Everything below runs on the socket's own thread, except the constructor, the destructor
// and post().
class ServerCloudDatabase::Link {
public:
    Link(ServerCloudDatabase& owner, Settings settings)
        : owner_(owner),
          settings_(settings),
          retry_(io_),
          closeTimer_(io_),
          retryDelay_(settings.firstRetrySeconds) {
        thread_ = std::thread([this] {
            auto work = asio::make_work_guard(io_);
            io_.run();
        });
    }
    ~Link() {
        io_.stop();
        thread_.join();
    }

    template <class F>
    void post(F f) {
        asio::post(io_, std::move(f));
    }

    // A request to send in order; sets and reads stay here until answered.
    struct Request {
        nlohmann::json message;
        std::function<void(const DatabaseRead&)> onRead;  // reads only
    };

    void setUrl(const std::string& url) {
        endpoint_ = parseWebAddress(url);
        if (!endpoint_) log::error("Database: " + url + " is not an http:// or https:// address");
        restart();
    }

    void issue(long long id, Request request) {
        std::string text = request.message.dump();
        // Stored before connect(), which does nothing while both maps are empty. If an attempt is
        // already under way, opened() sends the request when it succeeds.
        requests_[id] = std::move(request);
        if (open_)
            write(std::move(text));
        else
            connect();
    }

    void watch(int id, const std::string& path) {
        subscriptions_[id] = {path, {}};
        if (open_)
            write(nlohmann::json{{"op", "sub"}, {"id", id}, {"path", path}}.dump());
        else
            connect();
    }

    void unwatch(int id) {
        // Nothing is sent for an id that is unknown or whose subscription the server refused
        // earlier.
        if (!subscriptions_.erase(id)) return;
        // Without a connection there is no one to tell: opened() subscribes only what is still in
        // the map.
        if (open_) write(nlohmann::json{{"op", "unsub"}, {"id", id}}.dump());
    }

    // A renewed token goes to the open socket; a withdrawn one closes it until a new one comes,
    // once what was issued has been answered (a sign-out's last writes), or a moment later.
    void tokenChanged() {
        std::string token = owner_.tokens_->get();
        if (token.empty()) {
            if (!open_ || requests_.empty()) return restart();
            closeWhenAnswered_ = true;
            closeTimer_.expires_after(kLastWordsWait);
            closeTimer_.async_wait([this](beast::error_code ec) {
                if (!ec && closeWhenAnswered_) {
                    closeWhenAnswered_ = false;
                    restart();
                }
            });
            return;
        }
        closeWhenAnswered_ = false;
        if (open_)
            write(nlohmann::json{{"op", "auth"}, {"token", token}}.dump());
        else
            connect();
    }

    // Waits, at most `limit`, until everything issued has been answered.
    void drain(std::chrono::milliseconds limit) {
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        post([this, done] {
            if (open_ && !requests_.empty())
                drained_ = done;
            else
                done->set_value();
        });
        future.wait_for(limit);
    }

private:
    struct Watch {
        std::string path;
        ChangeFilter filter;
    };

    void answeredOne() {
        if (!requests_.empty()) return;
        if (drained_) std::exchange(drained_, nullptr)->set_value();
        if (closeWhenAnswered_) {
            closeWhenAnswered_ = false;
            closeTimer_.cancel();
            restart();
        }
    }

    void restart() {
        if (socket_) socket_->close();
        if (!connecting_) connect();
    }

    void connect() {
        if (connecting_ || open_ || !endpoint_) return;
        std::string token = owner_.tokens_->get();
        if (token.empty()) return;
        if (requests_.empty() && subscriptions_.empty()) return;  // nothing to say yet
        std::string error;
        socket_ = WebSocketConnection::make(io_, *endpoint_, settings_.tls, error);
        if (!socket_) return log::error("Database: " + error);
        connecting_ = true;
        auto* ws = socket_.get();
        ws->open(endpoint_->path + "/db/ws", token, millis(settings_.connectTimeoutSeconds),
                 [this, ws](const std::string& failure) {
                     if (ws != socket_.get()) return;
                     if (!failure.empty()) return failed(ws, failure);
                     opened();
                 });
    }

    void opened() {
        connecting_ = false;
        // Must be set before the writes below, because writeNext() sends nothing while open_ is
        // false.
        open_ = true;
        retryDelay_ = settings_.firstRetrySeconds;
        owner_.connected_ = true;
        ++owner_.connections_;
        // Everything not yet answered, in the order it was first issued.
        std::map<long long, std::string> resend;
        // Requests and subscriptions draw ids from the same counter, so one map sorts them
        // together: set 3, subscribe 4 and read 5 go out as 3, 4, 5.
        for (auto& [id, request] : requests_) resend[id] = request.message.dump();
        for (auto& [id, watch] : subscriptions_)
            resend[id] = nlohmann::json{{"op", "sub"}, {"id", id}, {"path", watch.path}}.dump();
        for (auto& [id, text] : resend) write(std::move(text));
        read();
    }

    void failed(WebSocketConnection* ws, const std::string& why) {
        if (ws != socket_.get()) return;  // an older socket, already replaced
        bool wasOpen = open_;
        open_ = connecting_ = writing_ = false;
        outbox_.clear();
        owner_.connected_ = false;
        ws->close();
        if (wasOpen)
            log::info("Database: connection lost (" + why + "); reconnecting");
        else
            log::info("Database: cannot connect (" + why + ")");
        retry_.expires_after(millis(retryDelay_));
        retryDelay_ = std::min(retryDelay_ * 2, settings_.lastRetrySeconds);
        retry_.async_wait([this](beast::error_code ec) {
            if (!ec) connect();
        });
    }

    // A WebSocket stream allows one write at a time, so texts queue in outbox_ and writing_ tells
    // whether the chain is running.
    void write(std::string text) {
        outbox_.push_back(std::move(text));
        if (!writing_) writeNext();
    }

    void writeNext() {
        if (outbox_.empty() || !open_) {
            writing_ = false;
            return;
        }
        writing_ = true;
        auto* ws = socket_.get();
        ws->write(outbox_.front(), [this, ws](const std::string& failure) {
            if (ws != socket_.get()) return;
            if (!failure.empty()) return failed(ws, failure);
            outbox_.pop_front();
            writeNext();
        });
    }

    void read() {
        auto* ws = socket_.get();
        ws->read(inbox_, [this, ws](const std::string& failure) {
            if (ws != socket_.get()) return;
            if (!failure.empty()) return failed(ws, failure);
            std::string text = beast::buffers_to_string(inbox_.data());
            inbox_.consume(inbox_.size());
            handle(nlohmann::json::parse(text, nullptr, false));
            if (ws == socket_.get() && open_) read();
        });
    }

    void handle(const nlohmann::json& message) {
        if (!message.is_object()) return log::error("Database: a reply that is not JSON");
        if (message.contains("sub") && message["sub"].is_number_integer()) {
            auto found = subscriptions_.find(message["sub"].get<int>());
            if (found == subscriptions_.end()) return;  // unsubscribed meanwhile
            ValueChange change;
            change.snapshot = {found->second.path, valueOf(message)};
            if (found->second.filter.changed(change.snapshot.value))
                owner_.deliver(found->first, change);
            return;
        }
        std::string error;
        if (auto e = message.find("error"); e != message.end())
            error = e->is_object() ? e->value("message", std::string("error")) : e->dump();
        if (!message.contains("id") || !message["id"].is_number_integer()) {
            // About the connection itself, for instance an expired token: the server closes
            // it, and what was not answered goes again on the next one.
            if (!error.empty()) log::info("Database: the server says: " + error);
            return;
        }
        long long id = message["id"].get<long long>();
        if (auto found = requests_.find(id); found != requests_.end()) {
            Request request = std::move(found->second);
            requests_.erase(found);
            answeredOne();
            std::string path = request.message.value("path", "");
            if (request.onRead) {
                DatabaseRead read;
                read.snapshot.path = path;
                read.status =
                    error.empty() ? DatabaseRead::Status::Completed : DatabaseRead::Status::Failed;
                read.error = error;
                if (error.empty()) read.snapshot.value = valueOf(message);
                owner_.guard_.post([read, onRead = std::move(request.onRead)] { onRead(read); });
            } else if (!error.empty()) {
                log::error("Database: set " + path + " refused: " + error);
            }
            return;
        }
        if (auto found = subscriptions_.find(static_cast<int>(id));
            found != subscriptions_.end() && !error.empty()) {
            ValueChange change;
            change.error = error;
            change.snapshot.path = found->second.path;
            owner_.deliver(found->first, change);
            subscriptions_.erase(found);  // a refused subscription reports nothing more
        }
    }

    ServerCloudDatabase& owner_;
    Settings settings_;
    asio::io_context io_;
    asio::steady_timer retry_;
    asio::steady_timer closeTimer_;
    double retryDelay_;
    std::thread thread_;
    std::optional<WebAddress> endpoint_;
    std::unique_ptr<WebSocketConnection> socket_;
    beast::flat_buffer inbox_;
    std::deque<std::string> outbox_;
    bool connecting_ = false, open_ = false, writing_ = false;
    bool closeWhenAnswered_ = false;
    std::shared_ptr<std::promise<void>> drained_;
    std::map<long long, Request> requests_;
    std::map<int, Watch> subscriptions_;
};

ServerCloudDatabase::ServerCloudDatabase(std::shared_ptr<IdTokenStore> tokens)
    : ServerCloudDatabase(std::move(tokens), Settings{}) {}

ServerCloudDatabase::ServerCloudDatabase(std::shared_ptr<IdTokenStore> tokens, Settings settings)
    : tokens_(std::move(tokens)), link_(std::make_unique<Link>(*this, settings)) {
    // The listener only posts, so the token is handled on the socket's thread whichever thread
    // changed it.
    tokenListener_ =
        tokens_->addListener([this] { link_->post([this] { link_->tokenChanged(); }); });
}

ServerCloudDatabase::~ServerCloudDatabase() {
    tokens_->removeListener(tokenListener_);
    link_->drain(kLastWordsWait);
    link_.reset();
}

void ServerCloudDatabase::setDatabaseUrl(const std::string& url) {
    link_->post([this, url] { link_->setUrl(url); });
}

void ServerCloudDatabase::setValue(const std::string& path, const nlohmann::json& value) {
    if (std::string bad = invalidDatabasePath(path); !bad.empty())
        return log::error("Database: set " + path + " refused: " + bad);
    // Numbered on the caller's side, so ids follow the order of the calls even while the socket is
    // down.
    long long id = nextId_++;
    Link::Request request{{{"op", "set"}, {"id", id}, {"path", path}, {"value", value}}, nullptr};
    // The lambda is mutable so that the request can be moved on instead of copied.
    link_->post([this, id, request = std::move(request)]() mutable {
        link_->issue(id, std::move(request));
    });
}

void ServerCloudDatabase::readOnce(const std::string& path,
                                   std::function<void(const DatabaseRead&)> onDone) {
    if (std::string bad = invalidDatabasePath(path); !bad.empty()) {
        DatabaseRead read;
        read.error = bad;
        read.snapshot.path = path;
        // A bad path is answered through guard_ like any other read, not from within this call.
        guard_.post([read, onDone] {
            if (onDone) onDone(read);
        });
        return;
    }
    long long id = nextId_++;
    // A read without a callback gets an empty one, because handle() takes a request with no onRead
    // for a set.
    Link::Request request{{{"op", "get"}, {"id", id}, {"path", path}},
                          onDone ? std::move(onDone) : [](const DatabaseRead&) {}};
    link_->post([this, id, request = std::move(request)]() mutable {
        link_->issue(id, std::move(request));
    });
}

int ServerCloudDatabase::subscribe(const std::string& path,
                                   std::function<void(const ValueChange&)> onChange) {
    int id = nextId_++;
    {
        std::lock_guard lock(handlersMutex_);
        // Registered before the link knows the id, so that the first value finds its handler.
        handlers_[id] = std::move(onChange);
    }
    if (std::string bad = invalidDatabasePath(path); !bad.empty()) {
        ValueChange change;
        change.error = bad;
        change.snapshot.path = path;
        // The caller still gets an id, and the handler stays registered until unsubscribe().
        deliver(id, change);
        return id;
    }
    link_->post([this, id, path] { link_->watch(id, path); });
    return id;
}

void ServerCloudDatabase::unsubscribe(int id) {
    {
        std::lock_guard lock(handlersMutex_);
        // Changes already posted but not yet run look the handler up again and are dropped.
        handlers_.erase(id);
    }
    link_->post([this, id] { link_->unwatch(id); });
}

void ServerCloudDatabase::deliver(int subscription, const ValueChange& change) {
    guard_.post([this, subscription, change] {
        std::function<void(const ValueChange&)> handler;
        {
            std::lock_guard lock(handlersMutex_);
            auto found = handlers_.find(subscription);
            if (found == handlers_.end()) return;
            // Copied and called outside the lock, so the handler may itself subscribe or
            // unsubscribe; the mutex is not recursive and would deadlock.
            handler = found->second;
        }
        if (handler) handler(change);
    });
}

}  // namespace hs
