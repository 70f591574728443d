#include "server/http/metrics_service.hpp"

#include "server/core/log.hpp"

namespace hs::server {

void MetricsService::addOptions(CLI::App& app) {
    app.add_option("--metrics-port", port_.flag,
                   "TCP port of GET /metrics in a process without the http service "
                   "(--services relay); 0 picks a free port ([server] metrics_port; default "
                   "9155)")
        ->check(CLI::Range(0, 65535));
}

bool MetricsService::configure(const toml::table& config, const ServerSettings& server,
                               std::string& error) {
    if (!port_.read(config["server"].as_table(), "server", "metrics_port", error)) return false;
    if (port_.value < 0 || port_.value > 65535) {
        error = "[server] metrics_port: " + std::to_string(port_.value) + " is not 0 to 65535";
        return false;
    }
    settings_.bind = server.bind;
    settings_.port = static_cast<std::uint16_t>(port_.value);
    settings_.maxConnections = 64;  // a scraper or two
    settings_.maxConnectionsPerAddress = 16;
    settings_.accessLog = false;
    return true;
}

bool MetricsService::start() {
    server_ = std::make_unique<HttpServer>(settings_, serverMetrics());
    std::string error;
    if (server_->start(error)) return true;
    serviceLog("metrics")->error("{}", error);
    server_.reset();
    return false;
}

std::string MetricsService::endpoint() const {
    return server_ ? server_->address() : std::string();
}

void MetricsService::stop() {
    if (server_) server_->stop();
    server_.reset();
}

}  // namespace hs::server
