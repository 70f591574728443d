#include "server/http/json_body.hpp"

#include "server/core/log.hpp"
#include "server/core/throttled_log.hpp"
#include "server/http/metrics.hpp"

namespace hs::server {

bool jsonDepthWithin(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

nlohmann::json parseJsonBody(std::string_view text, std::size_t maxDepth) {
    if (!jsonDepthWithin(text, maxDepth)) {
        static Counter& refused = serverMetrics().counter(
            "json_refused_total", "JSON from clients refused before parsing, by reason",
            {{"reason", "too_deep"}});
        static ThrottledLog log(serviceLog("http"));
        refused.add();
        log.warn("refused JSON nested more than {} levels deep ({} bytes)", maxDepth, text.size());
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace hs::server
