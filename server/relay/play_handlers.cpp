// What the players of a room send each other: remote calls, network creations, state.
// These are forwarded byte for byte as the sender wrote them, once they pass the checks.
#include <fmt/format.h>

#include "server/relay/relay.hpp"
#include "server/relay/texts.hpp"

namespace hs::server::relay {

using namespace protocol;

bool Relay::onRpc(Session& s, std::span<const std::uint8_t> packet) {
    Rpc rpc;
    if (!decode(packet.data(), packet.size(), rpc)) return refuse(s, "a malformed Rpc");
    if (!s.room) return refuse(s, "an Rpc outside a room");
    if (rpc.sender != s.actor)
        return refuse(s, fmt::format("an Rpc claiming actor {} (it is {})", rpc.sender, s.actor));
    if (!allowList_.allows(rpc.method))
        return refuse(
            s, fmt::format("an Rpc \"{}\", not an allowed remote call", excerpt(rpc.method)));
    if (rpc.viewId >= kViewIdsPerActor && !s.room->hasObject(rpc.viewId)) {
        // The object's owner has just left: a race, not the sender's fault.
        log_->debug("peer {}: Rpc \"{}\" to view {} that is gone", s.address, rpc.method,
                    rpc.viewId);
        return true;
    }
    if (!withinRate(s)) return false;
    Room& room = *s.room;
    switch (rpc.target) {
        case RpcTarget::Player:
            if (Session* target = room.player(rpc.targetActor))
                forward(std::span<const PeerId>(&target->id, 1), packet, Delivery::Reliable);
            break;
        case RpcTarget::AllBuffered:
            // Identical calls are delivered every time but kept once.
            if (!room.buffer(rpc.viewId, {packet.begin(), packet.end()},
                             limits_.maxBufferedPerRoom))
                return refuse(s, "a buffered Rpc: the room's buffer is full");
            [[fallthrough]];
        case RpcTarget::All:
            forward(room.peers(s.actor), packet, Delivery::Reliable);
            break;
    }
    return true;
}

bool Relay::onInstantiate(Session& s, std::span<const std::uint8_t> packet) {
    Instantiate create;
    if (!decode(packet.data(), packet.size(), create)) return refuse(s, "a malformed Instantiate");
    if (!s.room) return refuse(s, "an Instantiate outside a room");
    if (create.owner != s.actor)
        return refuse(
            s, fmt::format("an Instantiate claiming actor {} (it is {})", create.owner, s.actor));
    // The division drops the remainder, giving each actor one block of ids: with blocks of 1000,
    // actor 3 would own 3000 to 3999.
    if (create.viewId / kViewIdsPerActor != s.actor)
        return refuse(s, fmt::format("an Instantiate with view id {} outside actor {}'s",
                                     create.viewId, s.actor));
    Room& room = *s.room;
    // Checked before buffering, so a repeated creation leaves neither a second packet in the
    // buffer nor a changed owner.
    if (room.hasObject(create.viewId))
        return refuse(s, fmt::format("an Instantiate of view id {} again", create.viewId));
    if (room.objectsOf(s.actor) >= limits_.maxObjectsPerActor)
        return refuse(s, "an Instantiate over the objects a player may own");
    if (!withinRate(s)) return false;
    // The last step that can refuse. The object is registered only after its packet is kept, so a
    // refused creation leaves no object that counts against the player's limit, and the others
    // hear of it last.
    if (!room.buffer(create.viewId, {packet.begin(), packet.end()}, limits_.maxBufferedPerRoom))
        return refuse(s, "an Instantiate: the room's buffer is full");
    room.addObject(create.viewId, s.actor);
    forward(room.peers(s.actor), packet, Delivery::Reliable);
    return true;
}

bool Relay::onState(Session& s, std::span<const std::uint8_t> packet) {
    State state;
    if (!decode(packet.data(), packet.size(), state)) return refuse(s, "a malformed State");
    if (!s.room) return refuse(s, "a State outside a room");
    // Ownership is looked up in the room, not worked out from the id, so an id in the sender's own
    // block still needs an object created through onInstantiate.
    if (s.room->objectOwner(state.viewId) != s.actor)
        return refuse(s,
                      fmt::format("a State for view id {}, which it does not own", state.viewId));
    if (!withinRate(s)) return false;
    // State is sent unreliably and not buffered, unlike creations: a lost packet is not sent
    // again.
    forward(s.room->peers(s.actor), packet, Delivery::Unreliable);
    return true;
}

}  // namespace hs::server::relay
