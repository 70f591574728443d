#pragma once
// Hand-made ENet datagrams from a plain UDP socket, the way a flood arrives: CONNECTs that
// never finish their handshake, from any loopback address (127.x.y.z), and a count of what
// comes back.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace hs::server::test {

class UdpFlooder {
public:
    explicit UdpFlooder(const std::string& localIp) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, localIp.c_str(), &local.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~UdpFlooder() { close(fd_); }
    UdpFlooder(const UdpFlooder&) = delete;
    UdpFlooder& operator=(const UdpFlooder&) = delete;

    // One CONNECT as a client's first datagram: header with sent time, then the command.
    static std::vector<std::uint8_t> connect(enet_uint32 connectId) {
        std::vector<std::uint8_t> datagram(4 + sizeof(ENetProtocolConnect));
        enet_uint16 peerField =
            ENET_HOST_TO_NET_16(static_cast<enet_uint16>(ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                                static_cast<enet_uint16>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
        enet_uint16 sentTime = ENET_HOST_TO_NET_16(1);
        std::memcpy(datagram.data(), &peerField, 2);
        std::memcpy(datagram.data() + 2, &sentTime, 2);
        ENetProtocolConnect c{};
        c.header.command = static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_CONNECT) |
                           static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
        c.header.channelID = 0xFF;
        c.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
        c.outgoingPeerID = ENET_HOST_TO_NET_16(0);
        c.mtu = ENET_HOST_TO_NET_32(1392);
        c.windowSize = ENET_HOST_TO_NET_32(32768);
        c.channelCount = ENET_HOST_TO_NET_32(2);
        c.packetThrottleInterval = ENET_HOST_TO_NET_32(5000);
        c.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
        c.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
        c.connectID = connectId;
        std::memcpy(datagram.data() + 4, &c, sizeof c);
        return datagram;
    }

    // `count` CONNECTs to the port, in small bursts so that the kernel keeps them all.
    void connects(int port, int count, enet_uint32 firstId = 1) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        for (int i = 0; i < count; ++i) {
            auto datagram = connect(firstId + static_cast<enet_uint32>(i));
            sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                   sizeof to);
            sent_ += datagram.size();
            if (i % 64 == 63) drain(std::chrono::milliseconds(2));
        }
    }

    // Reads (and counts) whatever arrives within `window`.
    void drain(std::chrono::milliseconds window) {
        auto until = std::chrono::steady_clock::now() + window;
        std::uint8_t buffer[2048];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) received_ += static_cast<std::size_t>(n);
        }
    }

    std::size_t sent() const { return sent_; }
    std::size_t received() const { return received_; }

private:
    int fd_ = -1;
    std::size_t sent_ = 0, received_ = 0;
};

}  // namespace hs::server::test
