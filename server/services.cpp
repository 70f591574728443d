#include "server/services.hpp"

#include "server/http/metrics_service.hpp"
#include "server/relay/relay_service.hpp"
#include "server/web/http_service.hpp"

namespace hs::server {

std::vector<std::unique_ptr<Service>> makeServices() {
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(std::make_unique<relay::RelayService>());
    services.push_back(std::make_unique<HttpService>());
    services.push_back(std::make_unique<MetricsService>());  // only where http does not run
    return services;
}

}  // namespace hs::server
