// Servers that misbehave on purpose, on loopback: one drips its reply a byte at a time, one
// never answers, one serves a small picture that decodes to a gigabyte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/main_thread.hpp"
#include "platform/services/http_client.hpp"
#include "support/raw_server.hpp"

namespace hs::test {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A PNG of w x h one-bit grey pixels, all black: a few kilobytes that decode to w * h * 4
// bytes of RGBA.
std::string bombPng(std::uint32_t w, std::uint32_t h) {
    auto be32 = [](std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    be32(header, w);
    be32(header, h);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, deflate, no interlace
    chunk(png, "IHDR", header);

    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::vector<Bytef> row(1 + (w + 7) / 8, 0);  // filter byte 0, then the row's bits
    std::string idat;
    std::vector<Bytef> out(1 << 16);
    for (std::uint32_t y = 0; y <= h; ++y) {
        z.next_in = row.data();
        z.avail_in = y < h ? static_cast<uInt>(row.size()) : 0;
        const int flush = y < h ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

// Waits on the main thread's queue, as the frame loop would, for at most `limit` seconds.
bool awaitDone(HttpRequest& request, double limit) {
    const auto start = Clock::now();
    while (!request.isDone() && secondsSince(start) < limit) {
        MainThreadQueue::drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return request.isDone();
}

TEST(HostileServers, ADrippingReplyEndsAtTheRequestsTotalDeadline) {
    HttpClient http(1);
    RawServer server(drip);  // goes first, so a stuck client is freed at the end
    HttpOptions options;
    options.totalTimeoutSeconds = 1;
    const auto start = Clock::now();
    auto request = http.get(server.url("/api/app_get"), {}, options);
    ASSERT_TRUE(awaitDone(*request, 10)) << "still waiting after 10 s";
    EXPECT_LT(secondsSince(start), 3);
    EXPECT_TRUE(request->response().networkError());
    EXPECT_NE(request->response().error.find("no complete reply within 1 s"), std::string::npos)
        << request->response().error;
}

// A port nobody listens on: bound for a moment, then closed.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// What the sign-in dialog tells the player: a server that is there but slow, or none at all.
TEST(HostileServers, ASlowServerIsToldApartFromOneThatCannotBeReached) {
    HttpClient http(1);
    RawServer dripping(drip), mute(silent);
    HttpOptions total, read;
    total.totalTimeoutSeconds = 0.5;
    read.readTimeoutSeconds = 0.3;
    const struct {
        const char* what;
        std::string url;
        HttpOptions options;
        bool timedOut;
    } cases[] = {
        {"a reply dripping past the deadline", dripping.url("/me"), total, true},
        {"no reply within the read time-out", mute.url("/me"), read, true},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(closedPort()) + "/me", read,
         false},
    };
    for (const auto& c : cases) {
        auto request = http.get(c.url, {}, c.options);
        ASSERT_TRUE(awaitDone(*request, 10)) << c.what;
        EXPECT_TRUE(request->response().networkError()) << c.what;
        EXPECT_EQ(request->response().timedOut, c.timedOut)
            << c.what << ": " << request->response().error;
    }
}

TEST(HostileServers, QuittingEndsRequestsInFlightAtOnce) {
    auto dripping = std::make_unique<RawServer>(drip);
    auto mute = std::make_unique<RawServer>(silent);
    auto http = std::make_unique<HttpClient>(2);
    auto a = http->get(dripping->url("/api/app_get"));
    auto b = http->get(mute->url("/api/app_get"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both are being served
    const auto start = Clock::now();
    auto closed = std::async(std::launch::async, [&] { http.reset(); });
    const bool quick = closed.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    EXPECT_TRUE(quick) << "closing the client waited on its requests";
    EXPECT_LT(secondsSince(start), 1.0);
    // Closing the servers' connections frees a stuck client, so the test itself ends.
    dripping.reset();
    mute.reset();
    closed.wait();
}

TEST(HostileServers, APictureThatDecodesToAGigabyteIsRefusedWithoutDecodingIt) {
    const std::string bomb = bombPng(16000, 16000);
    ASSERT_LT(bomb.size(), 200u * 1024);
    RawServer server([&bomb](int socket, const std::atomic<bool>&) {
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  std::to_string(bomb.size()) + "\r\nConnection: close\r\n\r\n" +
                                  bomb;
        ::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL);
    });
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    HttpClient http(1);
    HttpOptions options;
    options.decodeImage = true;
    options.maxBodyBytes = 8 * 1024 * 1024;
    auto request = http.get(server.url("/media/bomb.png"), {}, options);
    ASSERT_TRUE(awaitDone(*request, 20));
    EXPECT_FALSE(request->response().image);
    EXPECT_NE(request->response().error.find("not a picture of at most"), std::string::npos)
        << request->response().error;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes of peak memory";
}

}  // namespace
}  // namespace hs::test
