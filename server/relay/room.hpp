#pragma once
// A room: its players by actor number, the master client, the objects created in it and the
// buffer of creations and calls that a joiner receives in order.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "protocol/messages.hpp"
#include "server/relay/session.hpp"

namespace hs::server::relay {

class Room {
public:
    Room(std::string name, protocol::RoomSettings settings, std::uint64_t order);

    const std::string& name() const { return name_; }
    // Its name is free for a new room (its match has started); see Lobby::retire.
    bool retired() const { return retired_; }
    void retire() { retired_ = true; }
    std::uint64_t order() const { return order_; }  // creation order, for the room list
    const protocol::RoomSettings& settings() const { return settings_; }
    void setFlags(const protocol::RoomFlags& flags);

    bool full() const { return players_.size() >= settings_.maxPlayers; }
    bool empty() const { return players_.empty(); }
    std::size_t playerCount() const { return players_.size(); }
    std::int32_t master() const { return master_; }
    Session* player(std::int32_t actor) const;

    // Adds a player with a new actor number (never one used before in this room); the first
    // becomes master.
    std::int32_t add(Session& session);
    // Another session takes a player's seat, as it is (a connection taken back).
    void replace(std::int32_t actor, Session& session) { players_[actor] = &session; }
    // Removes a player, its objects and the buffered messages addressed to them; the master
    // passes to the lowest remaining actor number.
    void remove(std::int32_t actor);

    // Peers of every player but `except` (0: everyone).
    std::vector<PeerId> peers(std::int32_t except = 0) const;
    std::vector<protocol::Player> players() const;
    protocol::RoomSummary summary() const;

    // Objects created over the network, by view id.
    bool hasObject(std::int32_t viewId) const { return objects_.contains(viewId); }
    std::int32_t objectOwner(std::int32_t viewId) const;
    std::size_t objectsOf(std::int32_t actor) const;
    void addObject(std::int32_t viewId, std::int32_t owner) { objects_[viewId] = owner; }

    // Keeps a packet for joiners. An identical packet already kept is not kept twice (true);
    // false when the buffer is full.
    bool buffer(std::int32_t viewId, std::vector<std::uint8_t> packet, std::size_t maxEntries);
    struct Buffered {
        std::int32_t viewId;
        std::string packet;
    };
    const std::list<Buffered>& buffered() const { return buffer_; }

private:
    std::string name_;
    bool retired_ = false;
    protocol::RoomSettings settings_;
    std::uint64_t order_;
    std::map<std::int32_t, Session*> players_;  // ordered: the lowest actor comes first
    std::int32_t nextActor_ = 1;
    std::int32_t master_ = 0;
    std::map<std::int32_t, std::int32_t> objects_;  // view id -> owner actor
    // Each packet is kept once: the set looks into the list's strings, which a list never
    // moves.
    std::list<Buffered> buffer_;
    std::unordered_set<std::string_view> buffered_;
};

}  // namespace hs::server::relay
