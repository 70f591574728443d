#pragma once
// The metrics of a process that runs no HTTP service (a relay-only process of a cluster,
// `--services relay`): GET /metrics and GET /healthz on a small HTTP port of their own
// (--metrics-port, [server] metrics_port; "metrics=HOST:PORT" on the listening line). Where
// the HTTP service runs, its port serves them and this one stays closed.
#include <memory>

#include "server/core/service.hpp"
#include "server/http/http_server.hpp"

namespace hs::server {

class MetricsService final : public Service {
public:
    std::string_view name() const override { return "metrics"; }
    void addOptions(CLI::App& app) override;
    bool configure(const toml::table& config, const ServerSettings& server,
                   std::string& error) override;
    bool start() override;
    std::string endpoint() const override;
    void stop() override;

private:
    Setting<int> port_{9155};
    HttpSettings settings_;
    std::unique_ptr<HttpServer> server_;
};

}  // namespace hs::server
