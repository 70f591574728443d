#pragma once
// The default lobby of one game version: its rooms by name, the sessions that receive the room
// list, and the counts of players in and outside rooms. Clients of different game versions
// are in different lobbies and never meet. In a cluster the lobby also shows the rooms and
// players of the other relay processes, as they last shared them.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/relay/room.hpp"
#include "server/relay/room_directory.hpp"

namespace hs::server::relay {

class Lobby {
public:
    Room* find(const std::string& name) const;
    Room& create(std::string name, protocol::RoomSettings settings);
    void erase(const Room& room);
    // A room whose match has started gives its name up: friends who type the same id for a
    // rematch meet in a fresh room while the old one plays on, found by its players only.
    void retire(Room& room);
    std::size_t roomCount() const { return rooms_.size(); }

    std::string version;
    std::set<PeerId> members;          // sessions in the lobby, outside rooms
    std::size_t connected = 0;         // welcomed sessions of this game version
    Clock::time_point nextListPush{};  // a long list waits its turn (RelayLimits)
    std::size_t inRooms = 0;
    bool listChanged = false;  // the room list is pushed at the next tick
    bool statsChanged = false;

    // Every process's visible rooms, oldest first, and the players of every process.
    protocol::RoomList roomList() const;
    protocol::LobbyStats stats() const;

    // This process's part, for the others.
    LobbyShare share() const;
    // What the other processes last shared; marks the list or the counts changed when they
    // differ from what the members were last sent.
    void setOthers(std::vector<LobbyShare> others);

private:
    std::map<std::string, std::unique_ptr<Room>> rooms_;
    std::vector<std::unique_ptr<Room>> retired_;
    std::uint64_t nextOrder_ = 0;
    std::vector<LobbyShare> others_;
};

}  // namespace hs::server::relay
