#pragma once
// The room relay on ENet/UDP: its settings, its socket and the thread that services it.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include "server/core/service.hpp"
#include "server/core/shipped_data.hpp"
#include "server/redis/redis_client.hpp"
#include "server/relay/enet_transport.hpp"
#include "server/relay/peer_gate.hpp"
#include "server/relay/redis_room_directory.hpp"
#include "server/relay/relay.hpp"

namespace hs::server::relay {

struct RelaySettings {
    std::string bind = "127.0.0.1";
    int port = 5055;  // 0: a free port
    std::string remoteCalls = shippedData("online/remote_calls.txt");
    std::string appId = "hideandseek";
    int maxPeers = 4000;
    PeerGateSettings gate;
    RelayLimits limits;
    // A cluster of relay processes shares its rooms through this Redis; alone without it.
    std::optional<RedisAddress> redis;
    std::string advertise;   // HOST:PORT clients reach this process on; empty: bind and port
    double liveSeconds = 3;  // a killed process's rooms can be claimed again after this
};

class RelayService final : public Service {
public:
    RelayService();
    explicit RelayService(RelaySettings settings);  // for tests: no flags or config file
    ~RelayService() override;

    std::string_view name() const override { return "relay"; }
    void addOptions(CLI::App& app) override;
    bool configure(const toml::table& config, const ServerSettings& server,
                   std::string& error) override;
    bool start() override;
    std::string endpoint() const override;
    void stop() override;

    int port() const { return boundPort_; }

private:
    // What GET /metrics shows of the relay, copied by its thread after every service pass.
    struct Gauges {
        std::atomic<double> rooms{0}, peers{0}, received{0}, forwarded{0}, dropped{0},
            disconnected{0}, sendFailures{0}, lobbies{0}, versionsRefused{0}, helloTimeouts{0};
    };
    void publishMetrics();

    void run();
    void handle(ENetEvent& event);

    Setting<int> portSetting_{5055};
    Setting<std::string> remoteCallsSetting_{shippedData("online/remote_calls.txt")};
    Setting<std::string> appIdSetting_{"hideandseek"};
    Setting<std::string> advertiseSetting_{""};
    Setting<int> peersPerAddressSetting_{32};
    Setting<double> handshakeSecondsSetting_{2.0};
    Setting<double> helloSecondsSetting_{5.0};
    RelaySettings settings_;
    std::optional<AllowList> allowList_;
    std::unique_ptr<EnetTransport> transport_;
    std::unique_ptr<PeerGate> gate_;
    std::unique_ptr<Redis> redis_;
    std::unique_ptr<RedisRoomDirectory> directory_;
    std::unique_ptr<Relay> relay_;
    std::shared_ptr<spdlog::logger> log_;
    ENetHost* host_ = nullptr;
    int boundPort_ = 0;
    std::atomic<bool> stopping_{false};
    std::shared_ptr<Gauges> gauges_ = std::make_shared<Gauges>();
    std::thread thread_;
};

}  // namespace hs::server::relay
