#pragma once
// The process's own series beside the services' (the names Prometheus's client libraries use):
// hideandseek_build_info{version}, process_start_time_seconds, process_cpu_seconds_total,
// process_resident_memory_bytes and process_open_fds.
#include "server/http/metrics.hpp"

namespace hs::server {

void addProcessMetrics(Metrics& metrics);

}  // namespace hs::server
