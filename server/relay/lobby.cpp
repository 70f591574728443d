#include "server/relay/lobby.hpp"

#include <algorithm>

namespace hs::server::relay {

Room* Lobby::find(const std::string& name) const {
    auto it = rooms_.find(name);
    return it == rooms_.end() ? nullptr : it->second.get();
}

Room& Lobby::create(std::string name, protocol::RoomSettings settings) {
    auto room = std::make_unique<Room>(name, std::move(settings), nextOrder_++);
    Room& ref = *room;
    rooms_.emplace(std::move(name), std::move(room));
    return ref;
}

void Lobby::erase(const Room& room) {
    rooms_.erase(room.name());
}

protocol::RoomList Lobby::roomList() const {
    std::vector<const Room*> visible;
    for (const auto& [name, room] : rooms_)
        if (room->settings().isVisible) visible.push_back(room.get());
    std::sort(visible.begin(), visible.end(),
              [](const Room* a, const Room* b) { return a->order() < b->order(); });
    if (visible.size() > protocol::kMaxRoomsListed) visible.resize(protocol::kMaxRoomsListed);
    protocol::RoomList list;
    for (const Room* room : visible) list.rooms.push_back(room->summary());
    return list;
}

protocol::LobbyStats Lobby::stats() const {
    return {static_cast<std::uint32_t>(connected - inRooms), static_cast<std::uint32_t>(inRooms),
            static_cast<std::uint32_t>(rooms_.size())};
}

}  // namespace hs::server::relay
