#pragma once
// The rooms of every relay process of a cluster: which process holds the room of a name (so
// that two players who ask for the same name on different processes meet in one room), and
// each process's share of the lobby (its visible rooms and player counts), from which every
// process pushes the whole lobby to its clients. A process is known by the address its
// clients reach it on. Answers come back on the relay's own thread, from deliver().
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages.hpp"

namespace hs::server::relay {

// What one process adds to a lobby.
struct LobbyShare {
    struct ListedRoom {
        std::uint64_t order = 0;  // creation time in ms, for the oldest-first list
        protocol::RoomSummary summary;
    };
    std::vector<ListedRoom> rooms;  // visible rooms only
    protocol::LobbyStats stats;
};

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;

    virtual const std::string& self() const = 0;

    // The owner of a name: this process when it holds or has just claimed it, another live
    // process, or "" (find only) when no live process holds it. nullopt: the directory cannot
    // be reached.
    using Answer = std::function<void(std::optional<std::string> owner)>;
    // Claims the name unless a live process holds it.
    virtual void claim(const std::string& version, const std::string& name, Answer done) = 0;
    virtual void find(const std::string& version, const std::string& name, Answer done) = 0;
    // Gives the name up, if this process still holds it.
    virtual void release(const std::string& version, const std::string& name) = 0;

    // Renews this process's liveness, writes its shares (by game version) and reads every other
    // live process's, when due (every sync interval, one at a time).
    using Shares = std::map<std::string, LobbyShare>;
    using Others = std::map<std::string, std::vector<LobbyShare>>;
    virtual bool syncDue(std::chrono::steady_clock::time_point now) = 0;
    virtual void sync(Shares shares, std::function<void(Others)> done) = 0;

    // Runs the answers that have arrived; on the relay thread.
    virtual void deliver() = 0;
};

}  // namespace hs::server::relay
