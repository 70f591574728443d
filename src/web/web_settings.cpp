/*
 * Keeps the one shared settings object and hands segment encoding to the protocol code.
 */
#include "web/web_settings.hpp"

#include "protocol/url_segment.hpp"

namespace hs {

WebSettings& webSettings() {
    static WebSettings settings;
    return settings;
}

std::string encodeSegment(const std::string& text) {
    return protocol::encodeUrlSegment(text);
}

}  // namespace hs
