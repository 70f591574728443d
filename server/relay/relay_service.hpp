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
#include "server/relay/enet_transport.hpp"
#include "server/relay/relay.hpp"

namespace hs::server::relay {

struct RelaySettings {
    std::string bind = "127.0.0.1";
    int port = 5055;  // 0: a free port
    std::string remoteCalls = HS_ASSETS_DIR "/online/remote_calls.txt";
    std::string appId = "hideandseek";
    int maxPeers = 4000;
    RelayLimits limits;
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
            disconnected{0};
    };
    void publishMetrics();

    void run();
    void handle(ENetEvent& event);

    Setting<int> portSetting_{5055};
    Setting<std::string> remoteCallsSetting_{HS_ASSETS_DIR "/online/remote_calls.txt"};
    Setting<std::string> appIdSetting_{"hideandseek"};
    RelaySettings settings_;
    std::optional<AllowList> allowList_;
    std::unique_ptr<EnetTransport> transport_;
    std::unique_ptr<Relay> relay_;
    std::shared_ptr<spdlog::logger> log_;
    ENetHost* host_ = nullptr;
    int boundPort_ = 0;
    std::atomic<bool> stopping_{false};
    std::shared_ptr<Gauges> gauges_ = std::make_shared<Gauges>();
    std::thread thread_;
};

}  // namespace hs::server::relay
