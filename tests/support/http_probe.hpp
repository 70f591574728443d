#pragma once
// A plain blocking HTTP/1.1 client for server tests: whole requests, raw bytes when a test
// needs a malformed one, and the parsed answer. Beast does the work in http_probe.cpp, so the
// many tests that include this do not compile it again.
#include <cstdint>
#include <map>
#include <string>

namespace hs::test {

struct ProbeReply {
    unsigned status = 0;  // 0: no answer (connection closed or timed out)
    std::string body;
    std::map<std::string, std::string> headers;
};

class HttpProbe {
public:
    // From `localIp` (any loopback address, 127.x.y.z) when given.
    explicit HttpProbe(std::uint16_t port, std::string localIp = "")
        : port_(port), localIp_(std::move(localIp)) {}

    ProbeReply get(const std::string& target,
                   const std::map<std::string, std::string>& headers = {}) {
        std::string raw =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
        for (auto& [k, v] : headers) raw += k + ": " + v + "\r\n";
        return send(raw + "\r\n");
    }

    // Any method, with a body of the given type when there is one.
    ProbeReply request(const std::string& method, const std::string& target,
                       const std::string& body = "", const std::string& contentType = "",
                       const std::map<std::string, std::string>& headers = {}) {
        std::string raw = method + " " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        if (!contentType.empty()) raw += "Content-Type: " + contentType + "\r\n";
        for (auto& [k, v] : headers) raw += k + ": " + v + "\r\n";
        return send(raw + "\r\n" + body);
    }

    // Sends bytes on a fresh connection and reads one answer, within 10 seconds.
    ProbeReply send(const std::string& raw);

private:
    std::uint16_t port_;
    std::string localIp_;
};

}  // namespace hs::test
