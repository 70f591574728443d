#include "support/http_probe.hpp"

// Before Asio: boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace hs::test {

ProbeReply HttpProbe::send(const std::string& raw) {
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
                    beast::http::async_read(stream, buffer, parser,
                                            [&](beast::error_code rec, std::size_t) {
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

}  // namespace hs::test
