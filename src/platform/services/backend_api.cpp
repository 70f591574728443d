/*
 * Builds request bodies and headers for the back end and reduces its replies to one error text.
 * These are free functions without shared state; form() relies on formEncode() for its body.
 */
#include "platform/services/backend_api.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

namespace hs::backend {

std::string formEncode(const std::map<std::string, std::string>& fields) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        for (const std::string* part : {&name, &value}) {
            // Unsigned, so that isalnum gets a valid argument and c >> 4 stays within 0 to 15. A
            // space, 0x20, gives digits 2 and 0: {"q": "a b"} becomes q=a%20b.
            for (unsigned char c : *part) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                    out += static_cast<char>(c);
                } else {
                    out += '%';
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
            }
            if (part == &name) out += '=';
        }
    }
    return out;
}

HttpBody form(const std::map<std::string, std::string>& fields, const std::string& method) {
    return {method, formEncode(fields), "application/x-www-form-urlencoded"};
}

HttpBody json(const std::string& text, const std::string& method) {
    return {method, text, "application/json"};
}

HttpHeaders bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

std::string errorText(const HttpResponse& response) {
    if (response.ok()) return "";
    if (response.networkError()) return "the server cannot be reached (" + response.error + ")";
    // Parsing without exceptions: a body that is not JSON gives a discarded value, fails
    // is_object() and falls through to response.error.
    auto reply = nlohmann::json::parse(response.body, nullptr, false);
    if (reply.is_object() && reply.contains("error")) {
        const auto& error = reply["error"];
        if (error.is_object() && error.contains("message") && error["message"].is_string())
            return error["message"].get<std::string>();
        // Tried before the plain "error" string, which in the OAuth form is a short code.
        if (reply.contains("error_description") && reply["error_description"].is_string())
            return reply["error_description"].get<std::string>();
        if (error.is_string()) return error.get<std::string>();
    }
    return response.error;
}

std::string trimmedUrl(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace hs::backend
