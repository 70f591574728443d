#include "platform/network/multiplayer.hpp"

#include <algorithm>

#include "platform/behaviour.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace hs {

namespace {

// No service: never connected, and every call stays on this machine.
class OfflineClient final : public MultiplayerClient {
public:
    bool connectUsingSettings(std::string_view) override { return false; }
    void disconnect() override {}
    bool connected() const override { return false; }
    bool connecting() const override { return false; }
    void setLobbyStatistics(bool) override {}
    int playersOnline() const override { return 0; }
    void service() override {}
    void setNickName(std::string) override {}
    void setUserId(std::string) override {}
    const std::string& userId() const override { return none_; }
    void joinLobby() override {}
    bool inLobby() const override { return false; }
    const std::vector<RoomInfo>& roomList() const override { return rooms_; }
    void createRoom(std::string_view, const RoomOptions&) override {}
    void joinRoom(std::string_view) override {}
    void joinOrCreateRoom(std::string_view, const RoomOptions&) override {}
    void leaveRoom() override {}
    bool inRoom() const override { return false; }
    std::string roomName() const override { return {}; }
    int playerCount() const override { return 0; }
    int maxPlayers() const override { return 0; }
    std::optional<std::string> roomProperty(std::string_view) const override { return {}; }
    void setRoomOpen(bool) override {}
    void setRoomVisible(bool) override {}
    bool isMasterClient() const override { return true; }
    int localActorNumber() const override { return 1; }
    int masterActorNumber() const override { return 0; }
    std::vector<int> playerActors() const override { return {}; }
    std::string playerName(int) const override { return {}; }
    GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                            int) override {
        GameObject* copy = Engine::current().instantiateNetworked(templateName, position, rotation);
        if (copy)
            if (auto* id = copy->getComponent<NetworkIdentity>())
                id->ownerActor = localActorNumber();
        return copy;
    }
    void rpc(NetworkIdentity& identity, std::string_view method, RpcTarget target, int actorNumber,
             RpcArgs args) override {
        if (target != RpcTarget::Player || actorNumber == localActorNumber())
            deliverRpc(identity, method, args);
    }
    void loadScene(int buildIndex) override { Engine::current().loadScene(buildIndex); }

private:
    // Gives userId something lasting to return a reference to.
    std::string none_;
    std::vector<RoomInfo> rooms_;
};

OfflineClient gOffline;
// Never null: it starts at the offline client and setCurrent maps null back to it, so current can
// dereference it unchecked.
MultiplayerClient* gClient = &gOffline;

}  // namespace

// The views refer to string literals and stay valid for the whole run. A value outside the
// enumerators falls through to the last return.
std::string_view causeName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "None";
        case DisconnectCause::ConnectFailed:
            return "ConnectFailed";
        case DisconnectCause::InvalidAddress:
            return "InvalidAddress";
        case DisconnectCause::VersionRejected:
            return "VersionRejected";
        case DisconnectCause::ConnectionLost:
            return "ConnectionLost";
        case DisconnectCause::ServerClosed:
            return "ServerClosed";
        case DisconnectCause::DisconnectedByServer:
            return "DisconnectedByServer";
        case DisconnectCause::ClientDisconnect:
            return "ClientDisconnect";
    }
    return "Unknown";
}

std::string_view roomErrorName(RoomError error) {
    switch (error) {
        case RoomError::Full:
            return "RoomFull";
        case RoomError::Closed:
            return "RoomClosed";
        case RoomError::Missing:
            return "RoomMissing";
        case RoomError::NameTaken:
            return "NameTaken";
        case RoomError::NotReady:
            return "NotReady";
        case RoomError::Invalid:
            return "Invalid";
        case RoomError::VersionMismatch:
            return "VersionMismatch";
    }
    return "Unknown";
}

MultiplayerClient& MultiplayerClient::current() {
    return *gClient;
}
// The pointer is not owned. A client must be replaced here before it is destroyed; passing null
// switches back to offline play.
void MultiplayerClient::setCurrent(MultiplayerClient* client) {
    gClient = client ? client : &gOffline;
}

void MultiplayerClient::addListener(MultiplayerListener& listener) {
    // Adding a listener twice has no effect, so it hears each event once.
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
        listeners_.push_back(&listener);
}

// Only blanks the entry, which makes it legal for a listener to remove itself or another during an
// event; notify then skips the blank.
void MultiplayerClient::removeListener(MultiplayerListener& listener) {
    std::replace(listeners_.begin(), listeners_.end(), &listener,
                 static_cast<MultiplayerListener*>(nullptr));
}

// The size is read again on each pass, so a listener added during the event is appended and hears
// that same event. Indexing also survives the reallocation such an addition can cause.
void MultiplayerClient::notify(const std::function<void(MultiplayerListener&)>& event) {
    // Removed listeners leave a hole until the walk is over, so indices stay valid.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        if (listeners_[i]) event(*listeners_[i]);
    std::erase(listeners_, nullptr);
}

namespace {
bool callHandler(NetworkIdentity& identity, std::string_view method, const RpcArgs& args) {
    if (const auto* handler = identity.argsHandler(method)) {
        (*handler)(args);
        return true;
    }
    for (Behaviour* b : identity.gameObject().getComponents<Behaviour>())
        if (b->hasHandler(method)) return b->callHandler(method);
    log::error("Remote call " + std::string(method) + " has no handler on " + identity.name());
    return false;
}
}  // namespace

bool deliverRpc(NetworkIdentity& identity, std::string_view method, const RpcArgs& args,
                int sender) {
    // Handlers may send calls of their own: the sender in force is restored afterwards.
    const int outer = MultiplayerClient::rpcSender_;
    MultiplayerClient::rpcSender_ =
        sender < 0 ? MultiplayerClient::current().localActorNumber() : sender;
    const bool handled = callHandler(identity, method, args);
    MultiplayerClient::rpcSender_ = outer;
    return handled;
}

bool NetworkIdentity::isMine() const {
    const MultiplayerClient& c = MultiplayerClient::current();
    // Actor 0 stands for no owner, and such objects fall to the master client. Offline, owners 0
    // and 1 are therefore ours and 2 is not.
    return ownerActor == 0 ? c.isMasterClient() : ownerActor == c.localActorNumber();
}

// The pointer leads into the handler table and is good only while that entry exists; null means no
// such handler.
const NetworkIdentity::ArgsHandler* NetworkIdentity::argsHandler(std::string_view name) const {
    auto it = argsHandlers_.find(name);
    return it == argsHandlers_.end() ? nullptr : &it->second;
}

// Searches the engine's objects on every call, so the cost grows with their number. Returns null
// when no identity carries the id.
NetworkIdentity* findNetworkIdentity(int viewId) {
    NetworkIdentity* found = nullptr;
    Engine::current().forEachObject([&](GameObject& o) {
        if (auto* id = o.getComponent<NetworkIdentity>(); id && id->viewId == viewId) found = id;
        // Tells the walk whether a match has been found.
        return found != nullptr;
    });
    return found;
}

}  // namespace hs
