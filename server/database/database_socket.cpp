#include "server/database/database_socket.hpp"

#include <utility>

#include "server/core/log.hpp"
#include "server/database/database_service.hpp"
#include "server/http/json_body.hpp"

namespace hs::server {

namespace {

nlohmann::json errorBody(std::string_view code, std::string_view message) {
    return {{"code", code}, {"message", message}};
}

// The op's text member, or nothing when it is absent or not text.
std::optional<std::string> textOf(const nlohmann::json& op, const char* key) {
    auto found = op.find(key);
    if (found == op.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

DatabaseSocket::DatabaseSocket(DatabaseService& service, std::shared_ptr<WebSocket> socket,
                               std::string token)
    : service_(service), socket_(std::move(socket)), token_(std::move(token)) {}

void DatabaseSocket::attach() {
    // shared_from_this() needs a shared_ptr that already owns this object and throws otherwise, so
    // the callbacks cannot be set in the constructor.
    auto self = shared_from_this();
    socket_->onMessage = [self](std::string_view text) { self->received(text); };
    socket_->onClose = [self] { self->closed(); };
}

void DatabaseSocket::send(const nlohmann::json& message) {
    // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler
    // would throw.
    socket_->send(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void DatabaseSocket::received(std::string_view text) {
    auto op = parseJsonBody(text);
    if (!op.is_object())
        return send({{"error", errorBody("bad_json", "a frame is one JSON object")}});
    bool overflow = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        overflow = ops_.size() >= service_.settings().maxPendingOps;
        if (overflow) {
            closed_ = true;
            ops_.clear();
        } else {
            ops_.push_back(std::move(op));
        }
    }
    if (!overflow) return pump();
    serviceLog("database")
        ->warn("websocket {}: more than {} ops waiting, disconnected", socket_->remote(),
               service_.settings().maxPendingOps);
    socket_->close();
}

void DatabaseSocket::pump() {
    std::unique_lock lock(mutex_);
    // A reply given inside execute() gets here through finished(). It returns at once and the
    // outer loop takes the next op, so a long queue does not deepen the stack. The loop condition
    // and the reset of pumping_ share one lock hold, so a reply from another thread is either seen
    // by the loop or pumps by itself.
    if (pumping_) return;
    pumping_ = true;
    while (!busy_ && !closed_ && !ops_.empty()) {
        nlohmann::json op = std::move(ops_.front());
        ops_.pop_front();
        // Set before the op starts, because the reply that clears it may arrive before execute()
        // returns.
        busy_ = true;
        lock.unlock();
        execute(op);
        lock.lock();
    }
    pumping_ = false;
}

void DatabaseSocket::finished() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    pump();
}

// To be called once per op. The reply goes out before finished(), which keeps the answers in the
// order of the ops. A success without a value reads {"id":7,"ok":true}.
void DatabaseSocket::answer(long long id, const DbOutcome& outcome) {
    nlohmann::json reply = {{"id", id}};
    if (outcome.ok()) {
        reply["ok"] = true;
        if (outcome.value) reply["value"] = *outcome.value;
    } else {
        reply["error"] = errorBody(outcome.code, outcome.message);
    }
    send(reply);
    finished();
}

// Each way out must lead to finished(), directly or through answer(), or the queue stalls. The
// exception is refuseConnection(): busy_ stays set, and closed_ ends the loop anyway.
void DatabaseSocket::execute(const nlohmann::json& op) {
    std::string kind = textOf(op, "op").value_or("");
    if (kind == "auth") {
        authenticate(op);
        return finished();
    }
    auto idNode = op.find("id");
    if (idNode == op.end() || !idNode->is_number_integer()) {
        send({{"error", errorBody("bad_request", "an op needs an integer \"id\"")}});
        return finished();
    }
    long long id = idNode->get<long long>();
    std::string token;
    {
        std::lock_guard lock(mutex_);
        token = token_;
    }
    if (token.empty())
        return answer(id, DbOutcome::error(401, "unauthorized",
                                           "send an \"auth\" op with your ID token first"));
    auto caller = service_.verify(token);
    // Left unanswered: the client sends it again on its next connection, with a new token.
    if (!caller) return refuseConnection("the ID token has expired or was revoked; sign in again");

    if (kind == "unsub") {
        service_.unsubscribe(socket_.get(), id);
        return finished();
    }
    if (kind != "get" && kind != "set" && kind != "sub")
        return answer(id, DbOutcome::error(400, "bad_request",
                                           "\"op\" is one of auth, set, get, sub, unsub"));
    auto path = textOf(op, "path");
    if (!path) return answer(id, DbOutcome::error(400, "bad_path", "the op needs a \"path\""));
    if (auto bad = service_.checkPath(*path)) return answer(id, *bad);

    // The reply may come after this call has returned and `op` is gone, so it holds a copy of the
    // id and a reference that keeps this object alive.
    auto self = shared_from_this();
    auto reply = [self, id](DbOutcome outcome) { self->answer(id, outcome); };
    if (kind == "get") return service_.read(*caller, std::move(*path), reply);
    if (kind == "set") {
        auto value = op.find("value");
        if (value == op.end())
            return answer(id, DbOutcome::error(400, "bad_value", "the op needs a \"value\""));
        return service_.write(*caller, std::move(*path), *value, reply);
    }
    // The success reply travels along as finished text, so on success the callback only releases
    // the queue; a failure is answered like that of other ops.
    std::string ack = nlohmann::json{{"id", id}, {"ok", true}}.dump();
    service_.subscribe(*caller, socket_, id, std::move(*path), std::move(ack),
                       [self, id](DbOutcome outcome) {
                           if (outcome.ok()) return self->finished();
                           self->answer(id, outcome);
                       });
}

void DatabaseSocket::authenticate(const nlohmann::json& op) {
    nlohmann::json reply;
    if (auto id = op.find("id"); id != op.end() && id->is_number_integer()) reply["id"] = *id;
    auto token = textOf(op, "token");
    std::optional<Caller> caller = token ? service_.verify(*token) : std::nullopt;
    if (caller) {
        {
            std::lock_guard lock(mutex_);
            token_ = std::move(*token);
        }
        if (!presentAs(caller->socialId)) return;
        reply["ok"] = true;
    } else {
        // The token in force, if any, stays: a bad renewal does not end a working session.
        reply["error"] = errorBody("unauthorized", "the ID token is malformed, forged or expired");
    }
    send(reply);
}

void DatabaseSocket::recheckToken() {
    std::string token;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        token = token_;
    }
    if (token.empty()) {
        if (std::chrono::steady_clock::now() - opened_ <
            std::chrono::duration<double>(service_.settings().authSeconds))
            return;
        service_.countUnauthenticated(socket_->remote());
        return refuseConnection("no \"auth\" op in time; connect again and send it first", true);
    }
    if (!service_.verify(token))
        refuseConnection("the ID token has expired or was revoked; sign in again");
}

void DatabaseSocket::refuseConnection(std::string_view message, bool quietly,
                                      std::string_view code) {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ops_.clear();
    }
    if (!quietly)
        serviceLog("database")->info("websocket {}: {}; disconnected", socket_->remote(), message);
    send({{"error", errorBody(code, message)}});
    socket_->close();
}

bool DatabaseSocket::presentAs(const std::string& socialId) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || presentAs_ == socialId) return !closed_;
    }
    if (!socialId.empty() && !service_.present(socialId, socket_->remote())) {
        refuseConnection("this account has as many connections open as it may; close one", true,
                         "too_many_connections");
        return false;
    }
    std::string before;
    {
        std::lock_guard lock(mutex_);
        before = std::exchange(presentAs_, socialId);
    }
    if (!before.empty()) service_.absent(before);
    return true;
}

void DatabaseSocket::presentCounted(const std::string& socialId) {
    std::lock_guard lock(mutex_);
    presentAs_ = socialId;
}

void DatabaseSocket::closed() {
    std::string present;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ops_.clear();
        present = std::exchange(presentAs_, {});
    }
    service_.closed(this, socket_.get());
    if (!present.empty()) service_.absent(present);
}

}  // namespace hs::server
