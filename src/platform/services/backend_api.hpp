#pragma once
// Conventions of our back end's web interface shared by its clients (docs/http-api.md): form
// and JSON bodies, bearer tokens, and the error replies turned into one readable text.
#include <map>
#include <string>

#include "platform/services/http_client.hpp"

namespace hs::backend {

std::string formEncode(const std::map<std::string, std::string>& fields);
HttpBody form(const std::map<std::string, std::string>& fields, const std::string& method = "POST");
HttpBody json(const std::string& text, const std::string& method = "POST");
HttpHeaders bearer(const std::string& token);

// "" for a success; otherwise the server's own message ({"error": {"message"}} or the OAuth
// form {"error", "error_description"}), or what kept the reply from arriving.
std::string errorText(const HttpResponse& response);

// A server address without its trailing slash.
std::string trimmedUrl(std::string url);

}  // namespace hs::backend
