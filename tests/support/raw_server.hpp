#pragma once
// A bare TCP server on loopback that misbehaves on purpose, for tests of what the game does
// with slow, silent or hostile servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hs::test {

// A bare TCP server on a free loopback port. Each connection reads the request and hands the
// socket to `serve`; the destructor closes every connection, so no client waits past the test.
class RawServer {
public:
    explicit RawServer(std::function<void(int socket, const std::atomic<bool>& stop)> serve)
        : serve_(std::move(serve)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_, 8);
        socklen_t size = sizeof address;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~RawServer() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
        }
        for (auto& t : connections_) t.join();
        for (int s : sockets_) ::close(s);
        ::close(listen_);
    }
    int accepted() const { return accepted_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void acceptLoop() {
        while (!stop_) {
            int s = ::accept(listen_, nullptr, nullptr);
            if (s < 0) return;
            ++accepted_;
            std::lock_guard lock(mutex_);
            sockets_.push_back(s);
            connections_.emplace_back([this, s] {
                std::string request;
                char buffer[1024];
                while (request.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                    if (n <= 0) return;
                    request.append(buffer, static_cast<std::size_t>(n));
                }
                serve_(s, stop_);
            });
        }
    }

    std::function<void(int, const std::atomic<bool>&)> serve_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> connections_;
};

inline void sleepUnlessStopped(double seconds, const std::atomic<bool>& stop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// One byte of a valid reply every half second: no single read ever times out.
inline void drip(int socket, const std::atomic<bool>& stop) {
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x');
    for (char c : reply) {
        if (stop || ::send(socket, &c, 1, MSG_NOSIGNAL) != 1) return;
        sleepUnlessStopped(0.5, stop);
    }
}

inline void silent(int, const std::atomic<bool>& stop) {
    sleepUnlessStopped(120, stop);
}

}  // namespace hs::test
