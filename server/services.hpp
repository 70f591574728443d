#pragma once
// The services of hideandseek-server, in the order they start. A new service is one line in
// services.cpp.
#include <memory>
#include <vector>

#include "server/core/service.hpp"

namespace hs::server {

std::vector<std::unique_ptr<Service>> makeServices();

}  // namespace hs::server
