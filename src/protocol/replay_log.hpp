#pragma once
// The reliable room packets one end of a seat sent the other, counted from the seat's start
// and the last ones kept, so that a connection taken back after a loss can send again what
// the other end never got: that end says how many it had, and the rest follow in order.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace hs::protocol {

class ReplayLog {
public:
    using Packet = std::shared_ptr<const std::vector<std::uint8_t>>;

    // At most `packets` packets and `bytes` bytes are kept: a relay holds one log per seated
    // player, and what a player can make the others keep must stay small.
    explicit ReplayLog(std::size_t packets = 256, std::size_t bytes = 64 * 1024)
        : maxPackets_(packets), maxBytes_(bytes) {}

    void add(Packet packet) {
        bytes_ += packet->size();
        kept_.push_back(std::move(packet));
        ++count_;
        while (kept_.size() > maxPackets_ || (bytes_ > maxBytes_ && kept_.size() > 1)) {
            bytes_ -= kept_.front()->size();
            kept_.pop_front();
        }
    }
    std::uint32_t count() const { return count_; }
    // The packets after the first `had`; nothing when some of them are no longer kept, or
    // `had` counts more than were ever sent.
    std::optional<std::vector<Packet>> since(std::uint32_t had) const {
        const std::uint32_t first = count_ - static_cast<std::uint32_t>(kept_.size());
        if (had < first || had > count_) return std::nullopt;
        return std::vector<Packet>(kept_.begin() + (had - first), kept_.end());
    }

private:
    std::size_t maxPackets_, maxBytes_;
    std::size_t bytes_ = 0;
    std::deque<Packet> kept_;
    std::uint32_t count_ = 0;
};

}  // namespace hs::protocol
