#pragma once
// Reads one series of the server's metrics out of their Prometheus text.
#include <string>

#include "server/http/metrics.hpp"

namespace hs::test {

// The value of `series` (a name of the server's own, without its hideandseek_ prefix, with
// its labels), or -1 when the text has no such series.
inline double metricValue(const std::string& text, const std::string& series) {
    const std::string line = "\n" + std::string(server::Metrics::kPrefix) + series + " ";
    auto at = text.find(line);
    return at == std::string::npos ? -1 : std::stod(text.substr(at + line.size()));
}

}  // namespace hs::test
