#pragma once
// The back end's realtime database behind CloudDatabase, over one WebSocket (/db/ws), so the
// server applies sets, reads and subscriptions in the order they were issued. The socket
// lives on its own thread; it opens once there is an ID token, and after a lost connection
// it opens again and sends what was not yet answered, in the original order. Reads wait for
// the connection rather than fail. Subscriptions are made again on every new connection; the
// current value they then report is passed on only where it differs from the last one. A
// withdrawn token, and the end of the client, first let what was issued be answered (for a
// moment at most), so a player's last "Offline" reaches the server.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/main_thread.hpp"
#include "platform/services/cloud_database.hpp"
#include "platform/services/id_token.hpp"
#include "platform/services/web_address.hpp"

namespace hs {

class ServerCloudDatabase final : public CloudDatabase {
public:
    struct Settings {
        double connectTimeoutSeconds = 5;
        double firstRetrySeconds = 0.25;  // doubled after each failed attempt ...
        double lastRetrySeconds = 8;      // ... up to this
        TlsSettings tls;                  // for https:// addresses
    };
    explicit ServerCloudDatabase(std::shared_ptr<IdTokenStore> tokens);
    ServerCloudDatabase(std::shared_ptr<IdTokenStore> tokens, Settings settings);
    ~ServerCloudDatabase() override;
    ServerCloudDatabase(const ServerCloudDatabase&) = delete;
    ServerCloudDatabase& operator=(const ServerCloudDatabase&) = delete;

    void setDatabaseUrl(const std::string& url) override;
    void setValue(const std::string& path, const nlohmann::json& value) override;
    void readOnce(const std::string& path,
                  std::function<void(const DatabaseRead&)> onDone) override;
    int subscribe(const std::string& path,
                  std::function<void(const ValueChange&)> onChange) override;
    void unsubscribe(int id) override;

    bool connected() const { return connected_.load(); }
    int connections() const override { return connections_.load(); }

    class Link;

private:
    friend class Link;
    void deliver(int subscription, const ValueChange& change);

    std::shared_ptr<IdTokenStore> tokens_;
    std::unique_ptr<Link> link_;  // the socket's thread and everything it owns
    std::mutex handlersMutex_;
    std::map<int, std::function<void(const ValueChange&)>> handlers_;
    int tokenListener_ = 0;
    std::atomic<int> nextId_ = 1;
    std::atomic<bool> connected_ = false;
    std::atomic<int> connections_ = 0;
    MainThreadGuard guard_;
};

}  // namespace hs
