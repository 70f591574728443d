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

    explicit ReplayLog(std::size_t capacity = 512) : capacity_(capacity) {}

    void add(Packet packet) {
        kept_.push_back(std::move(packet));
        ++count_;
        if (kept_.size() > capacity_) kept_.pop_front();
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
    std::size_t capacity_;
    std::deque<Packet> kept_;
    std::uint32_t count_ = 0;
};

}  // namespace hs::protocol
