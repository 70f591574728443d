/*
 * Builds the server's services, the relay ahead of the HTTP service, and hands their ownership to
 * the caller.
 */
#include "server/services.hpp"

#include "server/relay/relay_service.hpp"
#include "server/web/http_service.hpp"

namespace hs::server {

std::vector<std::unique_ptr<Service>> makeServices() {
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(std::make_unique<relay::RelayService>());
    services.push_back(std::make_unique<HttpService>());
    return services;
}

}  // namespace hs::server
