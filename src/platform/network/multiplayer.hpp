#pragma once
// The room-based multiplayer service as game code sees it: connection and room state, the
// master client and actor numbers, remote calls by name on network identities, and objects
// created over the network from named templates.
//
// The real client (relay transport) comes with online play; until one is installed the
// offline client answers: not connected, in no room, and network creation falls back to a
// local copy so offline code paths never need a special case.
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.hpp"
#include "platform/object.hpp"

namespace hs {

class NetworkIdentity;

enum class RpcTarget { All, AllBuffered, Player };

class MultiplayerClient {
public:
    virtual ~MultiplayerClient() = default;

    virtual bool connected() const = 0;
    virtual bool inRoom() const = 0;
    virtual bool isMasterClient() const = 0;
    virtual int localActorNumber() const = 0;
    virtual int playerCount() const = 0;  // players in the room, 0 outside one
    virtual void leaveRoom() = 0;

    // Creates `templateName` on every client of the room, owned by this one.
    virtual GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                                    int group) = 0;
    // Sends a remote call to the identity's copies: all clients (buffered or not), or the one
    // player `actorNumber`. The sender's own handler runs at once for All and AllBuffered.
    virtual void rpc(NetworkIdentity& identity, std::string_view method, RpcTarget target,
                     int actorNumber = 0) = 0;

    static MultiplayerClient& current();
    static void setCurrent(MultiplayerClient* client);  // nullptr: the offline client
};

// Calls a remote call's handler: the public, parameterless handler of that name on the
// identity's object.
bool deliverRpc(NetworkIdentity& identity, std::string_view method);

// What addresses an object over the network. Scene objects carry a fixed id, equal on every
// client, and belong to the room; network-created objects belong to their creator.
class NetworkIdentity : public Component {
public:
    int viewId = 0;
    int ownerActor = 0;  // 0: the room (scene objects)

    bool isMine() const;
    void rpc(std::string_view method, RpcTarget target, int actorNumber = 0) {
        MultiplayerClient::current().rpc(*this, method, target, actorNumber);
    }
};

}  // namespace hs
