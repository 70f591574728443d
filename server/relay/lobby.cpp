#include "server/relay/lobby.hpp"

#include <algorithm>
#include <chrono>

namespace hs::server::relay {

Room* Lobby::find(const std::string& name) const {
    auto it = rooms_.find(name);
    return it == rooms_.end() ? nullptr : it->second.get();
}

Room& Lobby::create(std::string name, protocol::RoomSettings settings) {
    // Wall-clock milliseconds, kept increasing: the lists of several processes merge by it.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // Two rooms made in millisecond 1000 get 1000 and 1001, and a clock set back still gives a
    // higher number.
    nextOrder_ = std::max(nextOrder_ + 1, static_cast<std::uint64_t>(ms));
    auto room = std::make_unique<Room>(name, std::move(settings), nextOrder_);
    Room& ref = *room;
    // The name must not be taken: emplace would then insert nothing and destroy the new room,
    // leaving `ref` dangling.
    rooms_.emplace(std::move(name), std::move(room));
    return ref;
}

void Lobby::erase(const Room& room) {
    if (!room.retired()) {
        rooms_.erase(room.name());
        return;
    }
    std::erase_if(retired_, [&](const std::unique_ptr<Room>& r) { return r.get() == &room; });
}

void Lobby::retire(Room& room) {
    auto it = rooms_.find(room.name());
    if (room.retired() || it == rooms_.end() || it->second.get() != &room) return;
    room.retire();
    retired_.push_back(std::move(it->second));
    rooms_.erase(it);
}

LobbyShare Lobby::share() const {
    LobbyShare share;
    for (const auto& [name, room] : rooms_)
        if (room->settings().isVisible) share.rooms.push_back({room->order(), room->summary()});
    // `inRooms` must not exceed `connected`, or the unsigned difference wraps. The room count
    // includes invisible rooms, which the list leaves out.
    share.stats = {static_cast<std::uint32_t>(connected - inRooms),
                   static_cast<std::uint32_t>(inRooms), static_cast<std::uint32_t>(rooms_.size())};
    return share;
}

void Lobby::setOthers(std::vector<LobbyShare> others) {
    // Encoded before `others_` is replaced, to compare bytes afterwards. The flags are only raised
    // here, so a change already pending is not lost.
    auto list = protocol::encode(roomList());
    auto counts = protocol::encode(stats());
    others_ = std::move(others);
    if (protocol::encode(roomList()) != list) listChanged = true;
    if (protocol::encode(stats()) != counts) statsChanged = true;
}

protocol::RoomList Lobby::roomList() const {
    std::vector<LobbyShare::ListedRoom> visible = share().rooms;
    for (const LobbyShare& other : others_)
        visible.insert(visible.end(), other.rooms.begin(), other.rooms.end());
    std::stable_sort(visible.begin(), visible.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    // Cutting after the sort drops the newest rooms.
    if (visible.size() > protocol::kMaxRoomsListed) visible.resize(protocol::kMaxRoomsListed);
    protocol::RoomList list;
    for (auto& room : visible) list.rooms.push_back(std::move(room.summary));
    return list;
}

protocol::LobbyStats Lobby::stats() const {
    protocol::LobbyStats total = share().stats;
    for (const LobbyShare& other : others_) {
        total.playersOutsideRooms += other.stats.playersOutsideRooms;
        total.playersInRooms += other.stats.playersInRooms;
        total.rooms += other.stats.rooms;
    }
    return total;
}

}  // namespace hs::server::relay
