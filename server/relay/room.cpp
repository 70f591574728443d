#include "server/relay/room.hpp"

#include <algorithm>

namespace hs::server::relay {

Room::Room(std::string name, protocol::RoomSettings settings, std::uint64_t order)
    : name_(std::move(name)), settings_(std::move(settings)), order_(order) {
    // With a limit of 0, full() would be true even for an empty room.
    if (settings_.maxPlayers == 0) settings_.maxPlayers = protocol::kMaxPlayersPerRoom;
}

void Room::setFlags(const protocol::RoomFlags& flags) {
    settings_.isOpen = flags.isOpen;
    settings_.isVisible = flags.isVisible;
}

Session* Room::player(std::int32_t actor) const {
    auto it = players_.find(actor);
    return it == players_.end() ? nullptr : it->second;
}

std::int32_t Room::add(Session& session) {
    std::int32_t actor = nextActor_++;
    players_[actor] = &session;
    if (master_ == 0) master_ = actor;
    return actor;
}

void Room::remove(std::int32_t actor) {
    players_.erase(actor);
    if (master_ == actor) master_ = players_.empty() ? 0 : players_.begin()->first;
    std::erase_if(objects_, [&](const auto& entry) { return entry.second == actor; });
    // A creation or call stays buffered only while its object does; scene objects stay.
    buffer_.remove_if([&](const Buffered& b) {
        bool gone = b.viewId >= protocol::kViewIdsPerActor && !objects_.contains(b.viewId);
        if (gone) buffered_.erase(b.packet);
        return gone;
    });
}

std::vector<PeerId> Room::peers(std::int32_t except) const {
    std::vector<PeerId> out;
    out.reserve(players_.size());
    for (const auto& [actor, session] : players_)
        if (actor != except) out.push_back(session->id);
    return out;
}

std::vector<protocol::Player> Room::players() const {
    std::vector<protocol::Player> out;
    for (const auto& [actor, session] : players_) out.push_back({actor, session->nickName});
    return out;
}

protocol::RoomSummary Room::summary() const {
    protocol::RoomSummary s{name_,
                            static_cast<std::uint8_t>(players_.size()),
                            settings_.maxPlayers,
                            settings_.isOpen,
                            {}};
    // A lobby key that names no property is skipped.
    for (const std::string& key : settings_.lobbyKeys)
        if (auto it = settings_.properties.find(key); it != settings_.properties.end())
            s.properties.insert(*it);
    return s;
}

std::int32_t Room::objectOwner(std::int32_t viewId) const {
    auto it = objects_.find(viewId);
    return it == objects_.end() ? 0 : it->second;
}

std::size_t Room::objectsOf(std::int32_t actor) const {
    return static_cast<std::size_t>(std::count_if(
        objects_.begin(), objects_.end(), [&](const auto& e) { return e.second == actor; }));
}

bool Room::buffer(std::int32_t viewId, std::vector<std::uint8_t> packet, std::size_t maxEntries) {
    std::string_view key(reinterpret_cast<const char*>(packet.data()), packet.size());
    if (buffered_.contains(key)) return true;
    if (buffer_.size() >= maxEntries) return false;
    buffer_.push_back({viewId, std::string(key)});
    buffered_.insert(buffer_.back().packet);
    return true;
}

}  // namespace hs::server::relay
