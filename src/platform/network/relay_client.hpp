#pragma once
// The multiplayer client on our own room relay (hideandseek-server), over ENet. Everything
// happens on the main thread: service(), once per frame, reads the socket, keeps the room's
// state, hands this frame's events to the listeners and the calls and creations to the scene,
// and sends the state of this client's own characters.
//
// A relay that is one process of a cluster may answer a room request by sending the client on
// to the process holding the room. The client follows inside itself: it connects there, says
// Hello, enters the lobby and asks again, and the game sees only the answer to its request (no
// disconnect, connect or lobby join). A lost connection to that process is an ordinary one;
// the next connect goes to the configured relay again.
//
// A connection lost in a running match is taken back: the client connects to the same relay
// process again and asks for its seat (Rejoin), still in its room for the game; each end then
// sends what the other missed. What the game sends meanwhile waits. If the seat cannot be had
// back within `rejoinSeconds` of the relay's last word, the connection is lost as any other.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "platform/network/multiplayer.hpp"
#include "platform/network/state_sync.hpp"
#include "protocol/messages.hpp"
#include "protocol/replay_log.hpp"

namespace hs {

class RelayClient final : public MultiplayerClient {
public:
    struct Settings {
        std::string host = "127.0.0.1";
        int port = 5055;
        std::string appId = "hideandseek";
        // An attempt that has no answer by then fails, and the next one may start.
        double connectTimeoutSeconds = 3;
        // How long a seat lost mid-match is asked for again; the relay holds it as long.
        double rejoinSeconds = 20;
        // Test-only: the time-out of a silent connection, in ms (0: the wire's 12 to 15 s).
        unsigned peerTimeoutMs = 0;
        StateSync::Settings sync;
        // Seconds on a steady clock; tests may drive their own.
        std::function<double()> clock;
    };

    explicit RelayClient(Settings settings);
    ~RelayClient() override;

    bool connectUsingSettings(std::string_view gameVersion) override;
    void disconnect() override;
    bool connected() const override { return phase_ == Phase::Connected; }
    bool connecting() const override {
        return phase_ == Phase::Connecting || phase_ == Phase::Handshake;
    }
    void setLobbyStatistics(bool on) override { lobbyStatistics_ = on; }
    int playersOnline() const override { return playersOnline_; }
    void service() override;

    void setNickName(std::string name) override { nickName_ = std::move(name); }
    void setUserId(std::string id) override { userId_ = std::move(id); }
    const std::string& userId() const override { return userId_; }

    void joinLobby() override;
    bool inLobby() const override { return connected() && inLobby_; }
    const std::vector<RoomInfo>& roomList() const override { return roomList_; }

    void createRoom(std::string_view name, const RoomOptions& options) override;
    void joinRoom(std::string_view name) override;
    void joinOrCreateRoom(std::string_view name, const RoomOptions& options) override;
    void leaveRoom() override;

    bool inRoom() const override { return room_.has_value(); }
    std::string roomName() const override { return room_ ? room_->name : std::string(); }
    int playerCount() const override { return room_ ? static_cast<int>(room_->players.size()) : 0; }
    int maxPlayers() const override { return room_ ? room_->maxPlayers : 0; }
    std::optional<std::string> roomProperty(std::string_view key) const override;
    void setRoomOpen(bool open) override;
    void setRoomVisible(bool visible) override;
    bool isMasterClient() const override;
    int localActorNumber() const override { return room_ ? room_->localActor : 0; }
    int masterActorNumber() const override { return room_ ? room_->masterActor : 0; }
    std::vector<int> playerActors() const override;
    std::string playerName(int actorNumber) const override;

    GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                            int group) override;
    void rpc(NetworkIdentity& identity, std::string_view method, RpcTarget target,
             int actorNumber = 0, RpcArgs args = {}) override;
    void loadScene(int buildIndex) override;

private:
    // Rejoining: the line was lost mid-match; the room stays while the seat is asked back.
    enum class Phase { Disconnected, Connecting, Handshake, Connected, Rejoining };
    struct Room {
        std::string name;
        int localActor = 0;
        int masterActor = 0;
        int maxPlayers = 0;
        bool isOpen = true;
        bool isVisible = true;
        std::map<std::string, std::string> properties;
        std::vector<int> players;          // actor numbers
        std::map<int, std::string> names;  // nick names by actor
    };

    double now() const { return settings_.clock(); }
    void readSocket();
    bool holding() const;
    void handle(const std::vector<std::uint8_t>& packet);
    void handleRoomMessage(const std::vector<std::uint8_t>& packet, protocol::MessageType type);
    void flushEvents();
    void onRoomJoined(const protocol::RoomJoined& joined);
    void onPlayerLeft(const protocol::PlayerLeft& left);
    void onRpc(const protocol::Rpc& rpc);
    void onInstantiate(const protocol::Instantiate& create);
    void closed(DisconnectCause cause, bool failedAttempt);
    // A new connection to `address_`, with the wire's time-outs.
    ENetPeer* connectPeer();
    // Counts a reliable packet as it arrives, for the seat.
    void arrived(const std::vector<std::uint8_t>& packet);
    bool answersRejoin(std::optional<protocol::MessageType> type) const;
    bool lostMidMatch(std::uint32_t closeData) const;
    void startRejoin();
    void serviceRejoin();
    void onRejoined(const protocol::Rejoined& rejoined);
    void follow(const std::string& address);
    void onRedirectStep(protocol::MessageType type);
    void requestRoom(protocol::MessageType type, std::string_view name, const RoomOptions* options);
    // Room packets are kept for the seat; `kept` false sends one the seat does not count.
    void sendPacket(const std::vector<std::uint8_t>& packet, bool reliable = true,
                    bool kept = true);
    template <typename M>
    void send(const M& message) {
        sendPacket(protocol::encode(message));
    }
    // Events wait in a queue and are delivered from service(), in order.
    void later(std::function<void(MultiplayerListener&)> event);

    Settings settings_;
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    ENetAddress address_{};  // of the relay process connected to
    Phase phase_ = Phase::Disconnected;
    double deadline_ = 0;
    std::string gameVersion_;
    std::string nickName_;
    std::string userId_;
    bool lobbyStatistics_ = false;
    bool inLobby_ = false;
    int playersOnline_ = 0;
    std::vector<RoomInfo> roomList_;
    std::optional<Room> room_;
    int nextView_ = 0;  // this client's network-created objects in the room so far
    StateSync sync_;
    std::deque<std::function<void(MultiplayerListener&)>> events_;

    // Incoming packets in arrival order. During a scene load they wait here until the loaded
    // scene is built and active.
    std::deque<std::vector<std::uint8_t>> incoming_;
    struct SceneGate {
        int buildIndex = -1;
        bool waiting = false;
        bool built = false;
    };
    std::shared_ptr<SceneGate> gate_ = std::make_shared<SceneGate>();
    bool gateHooked_ = false;
    bool leaving_ = false;  // left a room; its last messages are dropped until LeftRoom

    // The room request awaiting its answer, asked again after a redirect.
    std::vector<std::uint8_t> request_;
    int hops_ = 0;  // redirects followed for it
    struct Redirect {
        double deadline = 0;
        bool welcomed = false;
    };
    std::optional<Redirect> redirect_;

    // The seat of the room, from its Seat message on: what each end had of the other.
    std::optional<std::uint64_t> seatToken_;
    std::uint32_t had_ = 0;     // the relay's packets since the Seat
    protocol::ReplayLog sent_;  // this client's room packets since RoomJoined
    double heardAt_ = 0;        // the relay was last heard then
    double rejoinUntil_ = 0;    // Rejoining: the seat is given up then
    double attemptUntil_ = 0;   // Rejoining: the current connect attempt fails then
};

}  // namespace hs
