// Hello and the lobby.
#include <fmt/format.h>

#include "server/relay/relay.hpp"
#include "server/relay/texts.hpp"

namespace hs::server::relay {

using namespace protocol;

bool Relay::onHello(Session& s, std::span<const std::uint8_t> packet) {
    Hello hello;
    if (!decode(packet.data(), packet.size(), hello)) return refuse(s, "a malformed Hello");
    if (!withinRate(s)) return false;
    for (const std::string* text :
         {&hello.appId, &hello.gameVersion, &hello.nickName, &hello.userId})
        if (!printableText(*text))
            return refuse(s, fmt::format("a Hello whose text \"{}\" has control characters or "
                                         "is not UTF-8",
                                         excerpt(*text)));
    std::optional<RefusalReason> refusal;
    if (hello.protocolVersion != kProtocolVersion)
        refusal = RefusalReason::ProtocolVersion;
    else if (hello.appId != appId_)
        refusal = RefusalReason::AppId;
    else if (!lobbies_.contains(hello.gameVersion) && lobbies_.size() >= limits_.maxGameVersions)
        // Each game version has a lobby of its own: a client must not make them without end.
        refusal = RefusalReason::Full;
    if (refusal == RefusalReason::Full) {
        ++counters_.versionsRefused;
        versionsLog_.warn("peer {}: refused, already {} game versions online (\"{}\" is new)",
                          s.address, lobbies_.size(), excerpt(hello.gameVersion));
    } else if (refusal) {
        log_->info("peer {}: refused, protocol version {} app id \"{}\"", s.address,
                   hello.protocolVersion, excerpt(hello.appId));
    }
    if (refusal) {
        send(s, Refused{*refusal});
        close(s, CloseReason::Refused);
        return true;
    }
    s.nickName = std::move(hello.nickName);
    s.userId = std::move(hello.userId);
    s.lobby = &lobbies_[hello.gameVersion];
    s.lobby->version = hello.gameVersion;
    ++s.lobby->connected;
    s.lobby->statsChanged = true;
    s.phase = Session::Phase::Welcomed;
    log_->info("peer {}: welcome, game version \"{}\"", s.address, excerpt(s.lobby->version));
    send(s, Welcome{});
    return true;
}

bool Relay::onJoinLobby(Session& s, std::span<const std::uint8_t> packet) {
    JoinLobby join;
    if (!decode(packet.data(), packet.size(), join)) return refuse(s, "a malformed JoinLobby");
    if (s.phase == Session::Phase::InRoom) return refuse(s, "JoinLobby while in a room");
    if (!withinRate(s)) return false;
    // Set before enterLobby, which reads it to decide whether the counts are sent too.
    s.lobbyStatistics = join.lobbyStatistics;
    enterLobby(s);
    return true;
}

// Also where a session goes back to after leaving a room: it gets the list at once.
void Relay::enterLobby(Session& s) {
    // Needs the lobby that onHello assigned. The members are a set, so joining again adds no
    // second entry but does send the list again.
    s.phase = Session::Phase::InLobby;
    s.lobby->members.insert(s.id);
    send(s, LobbyJoined{});
    send(s, s.lobby->roomList());
    if (s.lobbyStatistics) send(s, s.lobby->stats());
}

}  // namespace hs::server::relay
