// A hostile client's framing tricks on a raw socket: a body whose end cannot be known must be
// refused with 400 and the connection closed, so nothing of it is read as a second request.
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <functional>

#include "server/http/http_server.hpp"
#include "support/http_probe.hpp"

namespace hs::server {
namespace {

namespace asio = boost::asio;

// Everything the server sends on one connection until it closes it (or 5 s pass).
std::string exchange(std::uint16_t port, const std::string& raw) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket, asio::buffer(raw));
    std::string got;
    char buffer[4096];
    asio::steady_timer timer(io, std::chrono::seconds(5));
    timer.async_wait([&](boost::system::error_code ec) {
        if (!ec) socket.close();
    });
    std::function<void()> readMore = [&] {
        socket.async_read_some(asio::buffer(buffer),
                               [&](boost::system::error_code ec, std::size_t n) {
                                   got.append(buffer, n);
                                   if (ec) return (void)timer.cancel();
                                   readMore();
                               });
    };
    readMore();
    io.run();
    return got;
}

std::size_t answers(const std::string& stream) {
    std::size_t count = 0;
    for (auto at = stream.find("HTTP/1.1 "); at != std::string::npos;
         at = stream.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

class Framing : public ::testing::Test {
protected:
    void SetUp() override {
        HttpSettings settings;
        settings.port = 0;
        settings.accessLog = false;
        server = std::make_unique<HttpServer>(settings, metrics);
        server->router().add("POST", "/body", [](const Request& q) {
            return Response::text("body " + std::to_string(q.body().size()));
        });
        server->router().add("GET", "/smuggled",
                             [](const Request&) { return Response::text("smuggled"); });
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
    }
    void TearDown() override { server->stop(); }

    Metrics metrics;
    std::unique_ptr<HttpServer> server;
};

TEST_F(Framing, ABodyOfUnknownEndIsRefusedAndTheConnectionClosed) {
    const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string lengthOfIt = std::to_string(smuggled.size());
    const std::string cases[] = {
        "Transfer-Encoding: xchunked\r\n",
        "Transfer-Encoding: chunked, identity\r\n",
        "Transfer-Encoding: gzip\r\n",
        "Transfer-Encoding: gzip\r\nContent-Length: " + lengthOfIt + "\r\n",
        "Transfer-Encoding: identity\r\nTransfer-Encoding: gzip\r\n",
        "Content-Length: " + lengthOfIt + "\r\nContent-Length: 0\r\n",
        "Content-Length: 0, " + lengthOfIt + "\r\n",
        "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n",
    };
    for (const std::string& headers : cases) {
        std::string got = exchange(server->port(), "POST /body HTTP/1.1\r\nHost: h\r\n" + headers +
                                                       "\r\n" + smuggled + smuggled);
        EXPECT_EQ(got.rfind("HTTP/1.1 400", 0), 0u) << headers << got;
        EXPECT_EQ(answers(got), 1u) << headers << got;
        EXPECT_EQ(got.find("smuggled"), std::string::npos) << headers << got;
    }
    std::string metricsText = metrics.render();
    EXPECT_NE(metricsText.find("http_requests_refused_total{reason=\"framing\"} 5\n"),
              std::string::npos)
        << metricsText;
    // Pipelined requests with sound framing are still all answered, in order.
    std::string chunked =
        "POST /body HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
        "3\r\nabc\r\n0\r\n\r\n";
    std::string got = exchange(server->port(), chunked +
                                                   "POST /body HTTP/1.1\r\nHost: h\r\n"
                                                   "Content-Length: 2\r\n\r\nxy" +
                                                   "GET /smuggled HTTP/1.1\r\nHost: h\r\n"
                                                   "Connection: close\r\n\r\n");
    EXPECT_EQ(answers(got), 3u) << got;
    EXPECT_NE(got.find("body 3"), std::string::npos) << got;
    EXPECT_NE(got.find("body 2"), std::string::npos) << got;
}

}  // namespace
}  // namespace hs::server
