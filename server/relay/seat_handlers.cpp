// Seats in a running match: held for a player whose line was lost, taken back over a new
// connection with what each end missed sent again, or given up after the hold.
#include <fmt/format.h>

#include "server/relay/relay.hpp"
#include "server/relay/texts.hpp"

namespace hs::server::relay {

using namespace protocol;

void Relay::hold(Session& s) {
    auto node = sessions_.extract(s.id);
    const PeerId standIn = nextStandIn_++;
    if (nextStandIn_ == 0) nextStandIn_ = kFirstStandIn;
    s.id = node.key() = standIn;
    sessions_.insert(std::move(node));
    seats_[s.seat->token] = standIn;
    s.held = true;
    s.heldUntil = s.seat->heardAt + limits_.seatHold;
    log_->info("room \"{}\": actor {} lost its line; its seat is held", s.room->name(), s.actor);
    if (!s.away) {
        s.away = true;
        sendTo(s.room->peers(s.actor), encode(PlayerAway{s.actor, true}), Delivery::Reliable);
    }
}

void Relay::giveUpHeldSeats(Clock::time_point now) {
    std::vector<Session*> due;
    for (auto& [id, s] : sessions_)
        if (s->held && now >= s->heldUntil) due.push_back(s.get());
    for (Session* s : due) {
        log_->info("room \"{}\": actor {} did not come back; it has left", s->room->name(),
                   s->actor);
        forget(*s);
    }
}

bool Relay::onRejoin(Session& s, std::span<const std::uint8_t> packet) {
    Rejoin rejoin;
    if (!decode(packet.data(), packet.size(), rejoin)) return refuse(s, "a malformed Rejoin");
    if (s.phase != Session::Phase::Welcomed) return refuse(s, "a Rejoin not right after Hello");
    if (!withinRate(s)) return false;
    auto seat = seats_.find(rejoin.token);
    Session* old = seat == seats_.end() ? nullptr : sessions_.at(seat->second).get();
    // The seat, its room and its actor must all match, in the same game version: a token
    // alone found by chance takes nothing.
    if (!old || old == &s || old->lobby != s.lobby || old->room->name() != rejoin.room ||
        old->actor != rejoin.actor || !old->seat->sent.since(rejoin.had)) {
        log_->info("peer {}: no seat to take back in room \"{}\" (it had {} of {} packets)",
                   s.address, excerpt(rejoin.room), rejoin.had,
                   old && old->seat ? old->seat->sent.count() : 0);
        fail(s, RoomRequest::Join, RoomFailure::Missing);
        return true;
    }
    takeSeat(s, *old, rejoin.had);
    return true;
}

void Relay::takeSeat(Session& s, Session& old, std::uint32_t had) {
    // The new connection takes over the old session's place; the old one, if its line is
    // still open at this end, is closed without a word to the room.
    Room& room = *old.room;
    s.phase = Session::Phase::InRoom;
    s.room = &room;
    s.actor = old.actor;
    s.lobbyStatistics = old.lobbyStatistics;
    s.seat = std::move(old.seat);
    s.seat->heardAt = now_;
    const bool wasAway = old.away;
    room.replace(s.actor, s);
    seats_[s.seat->token] = s.id;
    old.room = nullptr;
    old.seat.reset();
    if (!old.held) close(old, CloseReason::None);
    forget(old);
    log_->info("peer {}: took back the seat of actor {} in room \"{}\"", s.address, s.actor,
               room.name());
    // Straight to the transport: neither the answer nor the replay is counted again.
    auto missed = *s.seat->sent.since(had);
    std::vector<PeerId> self{s.id};
    noteUnreached(transport_.send(self, encode(Rejoined{s.seat->received}), Delivery::Reliable));
    for (const ReplayLog::Packet& p : missed)
        noteUnreached(transport_.send(self, *p, Delivery::Reliable));
    if (wasAway)
        sendTo(room.peers(s.actor), encode(PlayerAway{s.actor, false}), Delivery::Reliable);
}

void Relay::record(std::vector<PeerId>& peers, std::span<const std::uint8_t> packet) {
    ReplayLog::Packet kept;
    std::erase_if(peers, [&](PeerId id) {
        auto it = sessions_.find(id);
        if (it == sessions_.end() || !it->second->seat) return id >= kFirstStandIn;
        if (!kept)
            kept = std::make_shared<const std::vector<std::uint8_t>>(packet.begin(), packet.end());
        it->second->seat->sent.add(kept);
        return it->second->held;
    });
}

}  // namespace hs::server::relay
