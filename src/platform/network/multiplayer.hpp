#pragma once
// The room-based multiplayer service as game code sees it: the connection and the default
// lobby with its room list, rooms with options and custom properties, the master client and
// actor numbers, remote calls by name (with arguments) on network identities, objects created
// over the network from named templates, and scene loads that hold incoming messages.
//
// Everything runs on the main thread: the app calls service() once per frame, and the client
// delivers the events of that frame to its listeners from there. Until a real client is
// installed the offline client answers: never connected, in no room, and network creation
// falls back to a local copy so offline code paths never need a special case.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/math.hpp"
#include "platform/object.hpp"

namespace hs {

class NetworkIdentity;

enum class RpcTarget { All, AllBuffered, Player };

// A remote call's arguments: 32-bit integers and texts, in order.
using RpcArg = std::variant<std::int32_t, std::string>;
using RpcArgs = std::vector<RpcArg>;

// Why a connection closed or could not be made; its name follows "Cause: " in logs.
enum class DisconnectCause {
    None,
    ConnectFailed,         // no answer within the connect time-out (server down or unreachable)
    InvalidAddress,        // the configured server address does not resolve
    VersionRejected,       // the server speaks another protocol, app id or game version
    ConnectionLost,        // the server stopped answering
    ServerClosed,          // the server closed the connection (shutdown)
    DisconnectedByServer,  // the server dropped this client (bad or too many messages)
    ClientDisconnect,      // disconnect() was called
};
std::string_view causeName(DisconnectCause cause);

// Why a room could not be joined or created.
enum class RoomError { Full, Closed, Missing, NameTaken, NotReady, Invalid, VersionMismatch };
std::string_view roomErrorName(RoomError error);

// One visible room of the lobby's list.
struct RoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::map<std::string, std::string> customProperties;  // the lobby-listed ones
};

struct RoomOptions {
    int maxPlayers = 0;  // 0: no limit
    bool isVisible = true;
    bool isOpen = true;
    std::map<std::string, std::string> customProperties;
    std::vector<std::string> propertiesListedInLobby;
};

// The service's events, delivered from service() on the main thread. A listener registers
// with addListener and must remove itself before it is destroyed.
class MultiplayerListener {
public:
    virtual ~MultiplayerListener() = default;
    virtual void onConnectedToMaster() {}
    virtual void onFailedToConnect(DisconnectCause /*cause*/) {}
    // Every closed connection, also after a failed attempt (which reports both, in order).
    virtual void onDisconnected(DisconnectCause /*cause*/) {}
    virtual void onJoinedLobby() {}
    virtual void onRoomListUpdate() {}
    virtual void onCreatedRoom() {}
    virtual void onJoinedRoom() {}  // after onCreatedRoom when this client created it
    virtual void onCreateRoomFailed(RoomError /*error*/) {}
    virtual void onJoinRoomFailed(RoomError /*error*/) {}
    virtual void onLeftRoom() {}
    virtual void onPlayerEnteredRoom(int /*actorNumber*/) {}
    virtual void onPlayerLeftRoom(int /*actorNumber*/) {}
    virtual void onMasterClientSwitched(int /*actorNumber*/) {}
    // A player of the room went silent (its line is down; its seat and character stay) or
    // is heard again.
    virtual void onPlayerAway(int /*actorNumber*/, bool /*away*/) {}
};

class MultiplayerClient {
public:
    virtual ~MultiplayerClient() = default;

    // Connection. connectUsingSettings starts an attempt with the stored server settings;
    // its outcome arrives as onConnectedToMaster or onFailedToConnect + onDisconnected.
    virtual bool connectUsingSettings(std::string_view gameVersion) = 0;
    virtual void disconnect() = 0;
    virtual bool connected() const = 0;  // connected to the service, in a room or not
    virtual bool connecting() const = 0;
    virtual void setLobbyStatistics(bool on) = 0;
    // Players connected to the service and outside rooms, as last reported.
    virtual int playersOnline() const = 0;
    virtual void service() = 0;  // once per frame, on the main thread

    // The local player.
    virtual void setNickName(std::string name) = 0;
    virtual void setUserId(std::string id) = 0;
    virtual const std::string& userId() const = 0;

    // The default lobby and its list of visible rooms, in the order the service keeps them.
    virtual void joinLobby() = 0;
    virtual bool inLobby() const = 0;
    virtual const std::vector<RoomInfo>& roomList() const = 0;

    // Rooms. An empty name asks the service for a unique one.
    virtual void createRoom(std::string_view name, const RoomOptions& options) = 0;
    virtual void joinRoom(std::string_view name) = 0;
    virtual void joinOrCreateRoom(std::string_view name, const RoomOptions& options) = 0;
    virtual void leaveRoom() = 0;

    // The current room; neutral values outside one.
    virtual bool inRoom() const = 0;
    virtual std::string roomName() const = 0;
    virtual int playerCount() const = 0;  // players in the room, 0 outside one
    virtual int maxPlayers() const = 0;
    virtual std::optional<std::string> roomProperty(std::string_view key) const = 0;
    virtual void setRoomOpen(bool open) = 0;
    virtual void setRoomVisible(bool visible) = 0;
    virtual bool isMasterClient() const = 0;
    virtual int localActorNumber() const = 0;
    virtual int masterActorNumber() const = 0;
    // Actor numbers of the players in the room, lowest first; empty outside one.
    virtual std::vector<int> playerActors() const = 0;
    // The nick name a player of the room chose; empty when unknown.
    virtual std::string playerName(int actorNumber) const = 0;

    // Creates `templateName` (a network template, see Engine::addNetworkTemplate) on every
    // client of the room, owned by this one; buffered for later joiners.
    virtual GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                                    int group) = 0;
    // Sends a remote call to the identity's copies: all clients (buffered or not), or the one
    // player `actorNumber`. The sender's own handler runs at once for All and AllBuffered.
    virtual void rpc(NetworkIdentity& identity, std::string_view method, RpcTarget target,
                     int actorNumber = 0, RpcArgs args = {}) = 0;
    // Loads a scene by build index and holds incoming messages until it is active.
    virtual void loadScene(int buildIndex) = 0;

    // The actor number of the player whose remote call is being delivered: the local player
    // for its own calls, 0 outside a delivery.
    static int rpcSender() { return rpcSender_; }

    void addListener(MultiplayerListener& listener);
    void removeListener(MultiplayerListener& listener);

    static MultiplayerClient& current();
    static void setCurrent(MultiplayerClient* client);  // nullptr: the offline client

protected:
    // Calls `event` on every listener; listeners may add or remove listeners meanwhile.
    void notify(const std::function<void(MultiplayerListener&)>& event);

private:
    friend bool deliverRpc(NetworkIdentity&, std::string_view, const RpcArgs&, int);
    static inline int rpcSender_ = 0;
    std::vector<MultiplayerListener*> listeners_;
};

// Calls a remote call's handler on the identity's object: the identity's own handler for
// that name when one takes arguments, else the public, parameterless behaviour handler.
// `sender` is the calling player's actor number; -1: the local player.
bool deliverRpc(NetworkIdentity& identity, std::string_view method, const RpcArgs& args = {},
                int sender = -1);

// What addresses an object over the network. Scene objects carry a fixed id below
// kFirstNetworkViewId, equal on every client, and belong to the room; network-created objects
// get actor * kFirstNetworkViewId + n and belong to their creator.
class NetworkIdentity : public Component {
public:
    static constexpr int kFirstNetworkViewId = 1000;
    using ArgsHandler = std::function<void(const RpcArgs&)>;

    int viewId = 0;
    int ownerActor = 0;  // 0: the room (scene objects)

    bool isMine() const;
    void rpc(std::string_view method, RpcTarget target, int actorNumber = 0, RpcArgs args = {}) {
        MultiplayerClient::current().rpc(*this, method, target, actorNumber, std::move(args));
    }
    // A remote-call handler that takes arguments.
    void onRpc(std::string name, ArgsHandler handler) { argsHandlers_[std::move(name)] = handler; }
    const ArgsHandler* argsHandler(std::string_view name) const;

private:
    std::map<std::string, ArgsHandler, std::less<>> argsHandlers_;
};

// The network identity of the active scene with that view id, or null.
NetworkIdentity* findNetworkIdentity(int viewId);

}  // namespace hs
