#pragma once
// A plain blocking HTTP/1.1 client for server tests: whole requests, raw bytes when a test
// needs a malformed one, and the parsed answer.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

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
    ProbeReply send(const std::string& raw) {
        namespace beast = boost::beast;
        boost::asio::io_context io;
        beast::tcp_stream stream(io);
        beast::flat_buffer buffer;
        beast::http::response_parser<beast::http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        ProbeReply out;
        stream.expires_after(std::chrono::seconds(10));
        if (!localIp_.empty()) {
            stream.socket().open(boost::asio::ip::tcp::v4());
            stream.socket().bind({boost::asio::ip::make_address(localIp_), 0});
        }
        stream.async_connect(
            {boost::asio::ip::make_address("127.0.0.1"), port_}, [&](beast::error_code ec) {
                if (ec) return;
                boost::asio::async_write(
                    stream, boost::asio::buffer(raw), [&](beast::error_code wec, std::size_t) {
                        if (wec) return;
                        beast::http::async_read(
                            stream, buffer, parser, [&](beast::error_code rec, std::size_t) {
                                if (rec) return;
                                auto& reply = parser.get();
                                out.status = reply.result_int();
                                out.body = reply.body();
                                for (auto& field : reply)
                                    out.headers[std::string(field.name_string())] =
                                        std::string(field.value());
                            });
                    });
            });
        io.run();
        return out;
    }

private:
    std::uint16_t port_;
    std::string localIp_;
};

}  // namespace hs::test
