#include "online/connect_and_join_random.hpp"

#include <utility>

#include "match/saved_keys.hpp"
#include "online/player_names.hpp"
#include "online/player_status.hpp"
#include "online/remote_calls.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"

namespace hs {

namespace {

MultiplayerClient& client() {
    return MultiplayerClient::current();
}

// Rooms carry the creator's saved choices as text.
std::string savedInt(const SavedInt& key) {
    return std::to_string(key.get());
}

// Each property is also listed in the lobby, so clients can see it before joining.
RoomOptions roomOptions(int maxPlayers, bool visible, std::map<std::string, std::string> props) {
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.isVisible = visible;
    options.isOpen = true;
    // The names must be copied before props is moved into the options below, which would leave
    // nothing to list.
    for (const auto& [key, value] : props) options.propertiesListedInLobby.push_back(key);
    options.customProperties = std::move(props);
    return options;
}

std::map<std::string, std::string> gameProperties() {
    return {{"GameType", savedInt(keys::GameMode)}, {"EnvNumber", savedInt(keys::Env)}};
}

}  // namespace

ConnectAndJoinRandom::ConnectAndJoinRandom() {
    handler("ConnectToPhoton", &ConnectAndJoinRandom::ConnectToPhoton);
    handler("DisconnectFromPhoton", &ConnectAndJoinRandom::DisconnectFromPhoton);
}

// The remote call is registered only if the object has a NetworkIdentity; without one LoadScene
// calls do not reach this object.
void ConnectAndJoinRandom::awake() {
    Instance = this;
    if (auto* identity = gameObject().getComponent<NetworkIdentity>())
        identity->onRpc(rpc::kLoadScene, [this](const RpcArgs& args) {
            // Both an empty argument list and a first argument of another type end as a null
            // pointer, so one test covers them. sendLoadScene() sends exactly one integer.
            const auto* j = args.empty() ? nullptr : std::get_if<std::int32_t>(&args.front());
            if (!j) {
                log::error("LoadScene arrived without its environment number; ignored");
                return;
            }
            LoadScene(*j);
        });
    client().addListener(*this);
}

void ConnectAndJoinRandom::onDestroy() {
    // Pairs with addListener() in awake(): the client is shared and would otherwise go on calling
    // an object that is gone.
    client().removeListener(*this);
}

void ConnectAndJoinRandom::start() {
    MultiplayerClient& service = client();
    service.setLobbyStatistics(true);
    if (!service.connected()) ConnectToPhoton();
    if (service.inRoom())
        // Back from an online match: the room is over, and the lobby it returns to marks the
        // player "Online".
        service.leaveRoom();
    else
        // Back from an offline match, or the lobby was re-joined between scenes, when no
        // connection manager heard it: in the menu the player is "Online".
        markStatus("Online");
    MultiplayerGame = false;
    auto player = PlayerStatus::signedIn ? PlayerStatus::signedIn() : std::nullopt;
    // The others read this player's own name: the saved one, else the signed-in user's.
    service.setNickName(ownNickName(player ? player->name : std::string()));
    if (player) service.setUserId(player->id);
}

void ConnectAndJoinRandom::onApplicationQuit() {
    // The key is saved state and would otherwise still read 1 on the next launch.
    keys::RoomCreated.set(0);
}

// ---- connection ------------------------------------------------------------------------

void ConnectAndJoinRandom::ConnectToPhoton() {
    client().connectUsingSettings(kGameVersion);
    log::info("Connecting to Photon");
}

void ConnectAndJoinRandom::JoinLobby() {
    client().joinLobby();
    log::info("Joining Lobby");
}

void ConnectAndJoinRandom::DisconnectFromPhoton() {
    // The flags are cleared before the connection test, so they are reset even when there is no
    // connection to close.
    keys::RoomCreated.set(0);
    MultiplayerGame = false;
    log::info("Disconnecting to Photon");
    if (client().connected()) client().disconnect();
}

void ConnectAndJoinRandom::markStatus(const std::string& status) {
    if (PlayerStatus::mark) PlayerStatus::mark(status);
}

void ConnectAndJoinRandom::onConnectedToMaster() {
    JoinLobby();
    log::info("Connected to Photon");
}

void ConnectAndJoinRandom::onJoinedLobby() {
    markStatus("Online");
    log::info("Joined Lobby");
}

// The cause is ignored: every reported disconnect leads to a new attempt. A failed first
// connection goes to onFailedToConnect(), which only reports it.
void ConnectAndJoinRandom::onDisconnected(DisconnectCause) {
    log::info("Disconnected to Photon");
    ConnectToPhoton();
}

void ConnectAndJoinRandom::onFailedToConnect(DisconnectCause cause) {
    connectionInformation = "not Connected";
    log::error("Cause: " + std::string(causeName(cause)));
}

void ConnectAndJoinRandom::onCreateRoomFailed(RoomError error) {
    log::info("Could not create the room: " + std::string(roomErrorName(error)));
    refused(error);
}

void ConnectAndJoinRandom::onJoinRoomFailed(RoomError error) {
    log::info("Could not join the room: " + std::string(roomErrorName(error)));
    refused(error);
}

void ConnectAndJoinRandom::refused(RoomError error) {
    switch (error) {
        case RoomError::Full:
            refusal = "That room is full";
            break;
        case RoomError::Closed:
            refusal = "That room's match has already started";
            break;
        case RoomError::Missing:
            refusal = "There is no room of that name";
            break;
        case RoomError::NameTaken:
            refusal = "That room name is taken";
            break;
        case RoomError::VersionMismatch:
            refusal = "That room plays another version of the game: update to play together";
            break;
        case RoomError::NotReady:
        case RoomError::Invalid:
            refusal = "The room could not be joined, please try again";
            break;
    }
    connectionInformation = refusal;
    MultiplayerGame = false;
}

void ConnectAndJoinRandom::onRoomListUpdate() {
    // The lobby is back with its list: a request made while it was away is made now.
    const Pending pending = std::exchange(pending_, Pending::None);
    if (pending == Pending::QuickMatch)
        JoinPublicRoom();
    else if (pending == Pending::FriendsRoom)
        CreatePrivateRoomById(pendingName_);
    else if (pending == Pending::FriendsJoin)
        JoinPrivateRoomById(pendingName_);
}

void ConnectAndJoinRandom::cancelWaits() {
    pending_ = Pending::None;
    if (wait_) stopSequence(wait_);
    wait_ = 0;
}

// ---- rooms -----------------------------------------------------------------------------

void ConnectAndJoinRandom::JoinPublicRoom() {
    challengeRoom_ = false;
    if (!client().inLobby()) {
        pending_ = Pending::QuickMatch;
        return;
    }
    log::info("Getting Room List");
    for (const RoomInfo& room : client().roomList()) {
        if (room.playerCount != 1 || !room.isOpen || !room.isVisible) continue;
        connectionInformation = "Connecting ...";
        client().joinRoom(room.name);
        log::info("Joining Public Room");
        return;
    }
    CreatePublicRoom();
}

void ConnectAndJoinRandom::CreatePublicRoom() {
    log::info("Creating Public Room");
    // An unset user id leaves the name empty and the service picks a unique one.
    client().createRoom(client().userId(), roomOptions(2, true, gameProperties()));
    MultiplayerGame = true;
    log::info("Created Public Room");
}

void ConnectAndJoinRandom::CreatePrivateRoomById(const std::string& serverName) {
    challengeRoom_ = false;
    if (!client().inLobby()) {
        pending_ = Pending::FriendsRoom;
        pendingName_ = serverName;
        return;
    }
    log::info("Creating Private Room");
    connectionInformation = "Loading Game: Please Wait. . .";
    auto props = gameProperties();
    props["RoomStatus"] = savedInt(keys::RoomCreated);
    props["LobbyStatus"] = keys::LobbyName.get();
    props["BooCounterStatus"] = savedInt(keys::BooCounter);
    props["TotalPlayers"] = savedInt(keys::TotalPlayersCount);
    props["PlayerCount"] = savedInt(keys::Player_Left);
    client().joinOrCreateRoom(serverName, roomOptions(4, false, std::move(props)));
    MultiplayerGame = true;
}

void ConnectAndJoinRandom::JoinPrivateRoomById(const std::string& roomName) {
    challengeRoom_ = false;
    if (!client().inLobby()) {
        pending_ = Pending::FriendsJoin;
        pendingName_ = roomName;
        return;
    }
    connectionInformation = "Loading Game: Please Wait. . .";
    log::info("Joining Private Room");
    client().joinRoom(roomName);
}

void ConnectAndJoinRandom::CreatePrivateRoom(const std::string& serverName) {
    if (!client().connected()) return;
    log::info("Creating Private Room");
    challengeRoom_ = true;
    auto props = gameProperties();
    props["RoomStatus"] = savedInt(keys::RoomCreated);
    client().joinOrCreateRoom(serverName, roomOptions(2, false, std::move(props)));
    MultiplayerGame = true;
}

void ConnectAndJoinRandom::JoinPrivateRoom(const std::string& roomName) {
    challengeRoom_ = false;
    if (!client().connected()) return;
    log::info("Joining Private Room");
    client().joinRoom(roomName);
}

bool ConnectAndJoinRandom::inRoom() const {
    return client().inRoom();
}

void ConnectAndJoinRandom::leaveRoom() {
    client().leaveRoom();
}

}  // namespace hs
