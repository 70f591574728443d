#pragma once
// A blocking client of the database WebSocket for tests: sends ops, reads replies by id, and
// keeps subscription reports, in arrival order, apart from them. The socket lives in
// db_client.cpp, so Beast is compiled there once rather than in every test that includes this.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/http_probe.hpp"

namespace hs::test {

class DbClient {
public:
    // Connects to /db/ws, with the token as bearer when not empty.
    DbClient(std::uint16_t port, const std::string& token);
    ~DbClient();
    DbClient(const DbClient&) = delete;
    DbClient& operator=(const DbClient&) = delete;

    bool open() const;
    // The status answering an upgrade request with this bearer token (101 when accepted).
    static unsigned upgradeStatus(std::uint16_t port, const std::string& token);

    void send(const nlohmann::json& op) { sendText(op.dump()); }
    void sendText(std::string text);

    // The next message of any kind, or nothing when none comes within `seconds` (or the
    // connection has closed).
    std::optional<nlohmann::json> next(double seconds = 5);
    // Whether the server has closed the connection (within `seconds`).
    bool closedByServer(double seconds = 5);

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
    class Socket;
    std::unique_ptr<Socket> socket_;
    long long nextId_ = 1;
};

}  // namespace hs::test
