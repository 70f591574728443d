#pragma once
// The connection manager of online play. It lives in the menu scene: it keeps the game
// connected to the multiplayer service and in its default lobby, puts the player into a quick
// match, a friends' room or a challenge room, runs the waiting room until the match starts
// (or falls back to an offline match when nobody comes), and publishes the status text the
// mode-selection screen shows. Its static flag tells the gameplay scene the match is online.
//
// The class is spread over files by concern: connect_and_join_random.cpp (connection, lobby,
// room operations) and waiting_room.cpp (joining a room, the master's start, the waits).
#include <string>

#include "online/match_connection.hpp"
#include "platform/network/multiplayer.hpp"

namespace hs {

class ConnectAndJoinRandom : public MatchConnection, public MultiplayerListener {
public:
    static inline Ref<ConnectAndJoinRandom> Instance;
    // The coming or running match is online.
    static inline bool MultiplayerGame = false;
    // Clients of other versions never meet.
    static constexpr const char* kGameVersion = "2.7";
    // The friends' room countdown; shortened only by test settings.
    static inline float countdownSeconds = 15;

    ConnectAndJoinRandom();

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
    void onApplicationQuit() override;

    // Operations.
    void ConnectToPhoton() override;
    void JoinLobby();
    void DisconnectFromPhoton();
    void JoinPublicRoom() override;
    void CreatePublicRoom();
    void CreatePrivateRoomById(const std::string& serverName) override;
    void JoinPrivateRoomById(const std::string& roomName) override;
    void CreatePrivateRoom(const std::string& serverName);
    void JoinPrivateRoom(const std::string& roomName);
    bool inRoom() const override;
    void leaveRoom() override;
    void cancelWaits() override;

    // Remote call: the master starts the match in environment `j`.
    void LoadScene(int j);

    // Reactions to the service.
    void onConnectedToMaster() override;
    void onJoinedLobby() override;
    void onRoomListUpdate() override;
    void onDisconnected(DisconnectCause cause) override;
    void onFailedToConnect(DisconnectCause cause) override;
    void onJoinedRoom() override;
    void onCreateRoomFailed(RoomError error) override;
    void onJoinRoomFailed(RoomError error) override;

    // The signed-in player's status, kept in the cloud database ("Online", "Playing").
    void markStatus(const std::string& status);

    // Waiting room.
    Sequence LoadingLevel();
    Sequence WaitingForPlayers();
    Sequence WaitingForFriends();

private:
    void masterCheck();
    // The waiting panel's second and third lines.
    void describeRoom();
    void startMatchNow();
    void sendLoadScene();
    void closeRoom();
    int envNumber() const;
    // Leaves the room for an offline match in the chosen environment.
    void fallBackOffline(const char* status);

    // Says why a room request was refused and lets the screen take the player back.
    void refused(RoomError error);

    // A room request made before the lobby was reached, made again once it is.
    enum class Pending { None, QuickMatch, FriendsRoom, FriendsJoin };
    Pending pending_ = Pending::None;
    std::string pendingName_;
    SequenceId wait_ = 0;  // the running quick-match or friends' wait
    bool loadingLevelRunning_ = false;
    double countdownEnds_ = 0;  // game time the running countdown starts the match
    bool friendsNoticeShown_ = false;
    // The room is a challenge's: the challenge's answer decides what happens, never an
    // offline match behind the challenger's overlay.
    bool challengeRoom_ = false;
};

}  // namespace hs
