// The connection manager against a scripted service: its requests, its reactions, the
// status texts and log lines, and the waiting room's starts and offline fall-backs.
#include <gtest/gtest.h>

#include "online/connect_and_join_random.hpp"
#include "platform/engine.hpp"
#include "platform/engine_fixture.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"
#include "support/scripted_room.hpp"

namespace hs::test {
namespace {

// Keeps the last status text of the frame: a start or fall-back ends the menu scene, and the
// manager with it, at the end of the frame that sets its final text.
struct StatusProbe : Behaviour {
    // Static, so a test can still read it once the scene holding the probe and the manager is
    // gone. Without a manager the previous text stays.
    static inline std::string last;
    void lateUpdate() override {
        if (auto* m = ConnectAndJoinRandom::Instance.get()) last = m->connectionInformation;
    }
};

// A test plays the service: it sets fields of `room`, delivers callbacks with `fire`, and then
// reads `room.requests` and `room.calls` for what the manager asked. Two empty scenes stand for
// the environments: environment 0 is scene 1, "Scene01", and environment 1 is scene 2, "Scene02".
class Connection : public ::testing::Test, public EngineFixture {
protected:
    ScriptedRoom room;
    std::unique_ptr<SavedState> saved = SavedState::inMemory();
    log::Capture logs;

    Connection() {
        // The engine and the client registry get plain pointers, so the fixture keeps `saved` and
        // `room` alive for the whole test.
        engine.setSavedState(saved.get());
        MultiplayerClient::setCurrent(&room);
        // The flag and the time scale are static state, set here so that no test inherits them
        // from the one before.
        ConnectAndJoinRandom::MultiplayerGame = false;
        room.joined = false;
        room.rooms.clear();
        Time::setTimeScale(1);
        scene(
            1, [](Scene&) {}, "Scene01");
        scene(
            2, [](Scene&) {}, "Scene02");
    }
    ~Connection() override {
        // The scenes go first, while the scripted client is still current, so that components
        // being destroyed can still reach it. The pointer is cleared before `room` itself dies.
        engine.unloadAll();
        MultiplayerClient::setCurrent(nullptr);
        ConnectAndJoinRandom::MultiplayerGame = false;
    }
    // The menu scene with its connection manager, started.
    ConnectAndJoinRandom& menu() {
        // The view id makes the manager's object reachable for remote calls, and the one frame
        // lets the manager start. Whatever start-up should read must therefore be set before
        // calling menu(). The returned reference is good only until the menu scene ends; calling
        // menu() again opens a new scene with a new manager.
        open([](Scene& s) {
            GameObject& o = s.create("ConnectAndJoinRandom");
            o.addComponent<NetworkIdentity>().viewId = 1;
            o.addComponent<ConnectAndJoinRandom>();
            o.addComponent<StatusProbe>();
        });
        frames(1);
        return *ConnectAndJoinRandom::Instance;
    }
    // The service reports that this client is now in a room of `players`.
    void enterRoom(int players, bool master, std::string env = "0") {
        // The room's state is in place before the callback fires, because the manager may read it
        // from inside onJoinedRoom. `env` becomes the room's EnvNumber, which can differ from the
        // player's own saved "Env".
        room.joined = true;
        room.players = players;
        room.master = master;
        room.properties = {{"GameType", "0"}, {"EnvNumber", env}};
        room.fire([](MultiplayerListener& l) { l.onJoinedRoom(); });
    }
    std::string activeScene() { return engine.activeScene().name(); }
    // Sixty frames make a second. Adding 0.5 rounds to the nearest frame, so 14.9 gives 894 even
    // if the product falls just below it.
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
};

TEST_F(Connection, StartUpConnectsAndTheConnectionLeadsToTheLobby) {
    room.isConnected = false;
    // Set beforehand to show that start-up clears a flag left over from an earlier match.
    ConnectAndJoinRandom::MultiplayerGame = true;
    ConnectAndJoinRandom& manager = menu();
    EXPECT_TRUE(room.requested("connect 2.7"));
    EXPECT_TRUE(room.lobbyStatistics);
    EXPECT_FALSE(ConnectAndJoinRandom::MultiplayerGame);
    EXPECT_TRUE(logs.contains("info: Connecting to Photon"));
    room.isConnected = true;
    room.fire([](MultiplayerListener& l) { l.onConnectedToMaster(); });
    EXPECT_TRUE(room.requested("joinLobby"));
    EXPECT_TRUE(logs.contains("info: Joining Lobby"));
    EXPECT_TRUE(logs.contains("info: Connected to Photon"));
    room.fire([](MultiplayerListener& l) { l.onJoinedLobby(); });
    EXPECT_TRUE(logs.contains("info: Joined Lobby"));
    EXPECT_EQ(manager.connectionInformation, "");
}

TEST_F(Connection, AFailedAttemptSaysNotConnectedAndTheClosedConnectionReconnectsAtOnce) {
    room.isConnected = false;
    ConnectAndJoinRandom& manager = menu();
    // Drops the connect request made at start-up, so that the one found at the end can only come
    // from onDisconnected.
    room.clearLog();
    room.fire([](MultiplayerListener& l) { l.onFailedToConnect(DisconnectCause::ConnectFailed); });
    EXPECT_EQ(manager.connectionInformation, "not Connected");
    EXPECT_TRUE(logs.contains("error: Cause: ConnectFailed"));
    EXPECT_FALSE(room.requested("connect 2.7")) << "the next attempt waits for the close";
    room.fire([](MultiplayerListener& l) { l.onDisconnected(DisconnectCause::ConnectFailed); });
    EXPECT_TRUE(logs.contains("info: Disconnected to Photon"));
    EXPECT_TRUE(room.requested("connect 2.7"));
}

TEST_F(Connection, BackFromAMatchTheNewManagerLeavesTheRoomAndClearsTheFlag) {
    // Must precede menu(): the manager decides at its start, and a client still in a room is told
    // to leave instead of connecting.
    room.joined = true;
    ConnectAndJoinRandom::MultiplayerGame = true;
    menu();
    EXPECT_TRUE(room.requested("leave"));
    EXPECT_FALSE(room.requested("connect 2.7"));
    EXPECT_FALSE(ConnectAndJoinRandom::MultiplayerGame);
}

RoomInfo listed(const char* name, int players, int maxPlayers, bool open = true,
                bool visible = true) {
    RoomInfo room;
    room.name = name;
    room.playerCount = players;
    room.maxPlayers = maxPlayers;
    room.isOpen = open;
    room.isVisible = visible;
    return room;
}

TEST_F(Connection, QuickMatchJoinsTheFirstOpenVisibleRoomWithOnePlayer) {
    struct Case {
        const char* name;
        std::vector<RoomInfo> rooms;
        const char* request;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, "create "},
        {"skips 0 and 2 players, closed and hidden",
         {listed("zero", 0, 2), listed("full", 2, 2), listed("closed", 1, 2, false),
          listed("hidden", 1, 2, true, false)},
         "create "},
        {"earliest qualifying wins",
         {listed("full", 2, 2), listed("first", 1, 2), listed("second", 1, 2)},
         "join first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectAndJoinRandom& manager = menu();
        room.clearLog();
        room.rooms = c.rooms;
        manager.connectionInformation = "Loading Game: Please Wait. . .";
        manager.JoinPublicRoom();
        ASSERT_EQ(room.requests.size(), 1u);
        EXPECT_EQ(room.requests[0].what, c.request);
        EXPECT_TRUE(logs.contains("info: Getting Room List"));
        if (std::string(c.request) == "create ") {
            const RoomOptions& o = room.requests[0].options;
            EXPECT_EQ(o.maxPlayers, 2);
            EXPECT_TRUE(o.isVisible && o.isOpen);
            EXPECT_EQ(o.customProperties.size(), 2u);
            EXPECT_EQ(o.propertiesListedInLobby.size(), 2u);
            EXPECT_TRUE(ConnectAndJoinRandom::MultiplayerGame);
            EXPECT_TRUE(logs.contains("info: Created Public Room"));
            EXPECT_EQ(manager.connectionInformation, "Loading Game: Please Wait. . .");
        } else {
            EXPECT_EQ(manager.connectionInformation, "Connecting ...");
            EXPECT_TRUE(logs.contains("info: Joining Public Room"));
        }
    }
}

TEST_F(Connection, APublicRoomIsNamedWithTheUserIdAndCarriesTheCreatorsChoices) {
    // The saved "GameMode" becomes the room's GameType and "Env" its EnvNumber, both as text: the
    // number 1 is expected back as "1".
    saved->setInt("GameMode", 1);
    saved->setInt("Env", 1);
    ConnectAndJoinRandom& manager = menu();
    room.user = "1234";
    room.clearLog();
    manager.CreatePublicRoom();
    ASSERT_EQ(room.requests.size(), 1u);
    EXPECT_EQ(room.requests[0].what, "create 1234");
    const auto& props = room.requests[0].options.customProperties;
    EXPECT_EQ(props.at("GameType"), "1");
    EXPECT_EQ(props.at("EnvNumber"), "1");
}

TEST_F(Connection, FriendsRoomJoinsOrCreatesAHiddenRoomOfFourWithSevenProperties) {
    saved->setString("LobbyName", "PlayingWithFriend");
    saved->setInt("Player_Left", 3);
    ConnectAndJoinRandom& manager = menu();
    room.clearLog();
    manager.CreatePrivateRoomById("abc");
    ASSERT_EQ(room.requests.size(), 1u);
    EXPECT_EQ(room.requests[0].what, "joinOrCreate abc");
    const RoomOptions& o = room.requests[0].options;
    EXPECT_EQ(o.maxPlayers, 4);
    EXPECT_FALSE(o.isVisible);
    EXPECT_TRUE(o.isOpen);
    // The whole map is compared, so an extra property fails as well as a missing one. LobbyStatus
    // repeats the saved "LobbyName" and PlayerCount the saved "Player_Left"; GameType and
    // EnvNumber are "0" because nothing was saved for them.
    const std::map<std::string, std::string> expected = {
        {"GameType", "0"},         {"EnvNumber", "0"},
        {"RoomStatus", "0"},       {"LobbyStatus", "PlayingWithFriend"},
        {"BooCounterStatus", "0"}, {"TotalPlayers", "0"},
        {"PlayerCount", "3"}};
    EXPECT_EQ(o.customProperties, expected);
    EXPECT_EQ(o.propertiesListedInLobby.size(), 7u);
    EXPECT_EQ(manager.connectionInformation, "Loading Game: Please Wait. . .");
    EXPECT_TRUE(logs.contains("info: Creating Private Room"));
    EXPECT_TRUE(ConnectAndJoinRandom::MultiplayerGame);
}

TEST_F(Connection, PrivateOperationsAskNothingWhileNotConnected) {
    ConnectAndJoinRandom& manager = menu();
    room.isConnected = false;
    room.lobby = false;
    room.clearLog();
    manager.connectionInformation = "before";
    manager.CreatePrivateRoomById("abc");
    manager.JoinPrivateRoomById("abc");
    manager.CreatePrivateRoom("ab");
    manager.JoinPrivateRoom("ab");
    EXPECT_TRUE(room.requests.empty());
    EXPECT_EQ(manager.connectionInformation, "before");
    EXPECT_FALSE(ConnectAndJoinRandom::MultiplayerGame);
}

// CreatePrivateRoom differs from CreatePrivateRoomById in more than the name: two places instead
// of four, three properties instead of seven, and no status text.
TEST_F(Connection, ChallengeRoomsAreHiddenRoomsOfTwoAndLeaveTheStatusAlone) {
    ConnectAndJoinRandom& manager = menu();
    room.clearLog();
    manager.connectionInformation = "kept";
    manager.CreatePrivateRoom("ab");
    manager.JoinPrivateRoom("ab");
    ASSERT_EQ(room.requests.size(), 2u);
    EXPECT_EQ(room.requests[0].what, "joinOrCreate ab");
    EXPECT_EQ(room.requests[0].options.maxPlayers, 2);
    EXPECT_FALSE(room.requests[0].options.isVisible);
    EXPECT_EQ(room.requests[0].options.customProperties.size(), 3u);
    EXPECT_EQ(room.requests[1].what, "join ab");
    EXPECT_EQ(manager.connectionInformation, "kept");
}

TEST_F(Connection, ARefusedJoinSaysWhy) {
    ConnectAndJoinRandom& manager = menu();
    struct Case {
        RoomError error;
        const char* says;
    };
    for (Case c : {Case{RoomError::Missing, "There is no room of that name"},
                   Case{RoomError::Closed, "That room's match has already started"},
                   Case{RoomError::Full, "That room is full"},
                   Case{RoomError::VersionMismatch,
                        "That room plays another version of the game: update to play together"}}) {
        manager.JoinPrivateRoomById("some");
        room.fire([&](MultiplayerListener& l) { l.onJoinRoomFailed(c.error); });
        EXPECT_EQ(manager.refusal, c.says);
        EXPECT_EQ(manager.connectionInformation, c.says);
        EXPECT_FALSE(ConnectAndJoinRandom::MultiplayerGame);
    }
}

TEST_F(Connection, ARoomAskedForBeforeTheLobbyIsAskedForOnceItIsThere) {
    ConnectAndJoinRandom& manager = menu();
    room.lobby = false;
    room.clearLog();
    manager.JoinPublicRoom();
    manager.CreatePrivateRoomById("party1");
    EXPECT_TRUE(room.requests.empty());
    room.lobby = true;
    room.fire([](MultiplayerListener& l) { l.onRoomListUpdate(); });
    ASSERT_EQ(room.requests.size(), 1u) << "the last request made is the one asked for";
    EXPECT_EQ(room.requests[0].what, "joinOrCreate party1");
    room.fire([](MultiplayerListener& l) { l.onRoomListUpdate(); });
    EXPECT_EQ(room.requests.size(), 1u) << "and only once";
}

TEST_F(Connection, DisconnectClearsTheFlagAndTheRoomMark) {
    ConnectAndJoinRandom& manager = menu();
    saved->setInt("RoomCreated", 1);
    ConnectAndJoinRandom::MultiplayerGame = true;
    room.clearLog();
    manager.DisconnectFromPhoton();
    EXPECT_EQ(saved->getInt("RoomCreated"), 0);
    EXPECT_FALSE(ConnectAndJoinRandom::MultiplayerGame);
    EXPECT_TRUE(room.requested("disconnect"));
    EXPECT_TRUE(logs.contains("info: Disconnecting to Photon"));
}

// ---- waiting room ------------------------------------------------------------------------

TEST_F(Connection, QuickMatchMasterStartsWhenTheSecondPlayerIsIn) {
    saved->setString("LobbyName", "MultiplayerLobby");
    ConnectAndJoinRandom& manager = menu();
    room.online = 5;
    enterRoom(1, true, "1");
    EXPECT_EQ(manager.connectionInformation, "Waiting For Other Players:  5  Online");
    EXPECT_TRUE(ConnectAndJoinRandom::MultiplayerGame);
    EXPECT_TRUE(logs.contains("info: Joined Room"));
    // One second short of the 15 after which a lone player is sent offline, so the menu must still
    // be there.
    seconds(14);
    EXPECT_EQ(activeScene(), "Scene0");
    room.clearLog();
    // No callback announces the second player: the manager has to notice the new count in its own
    // frame.
    room.players = 2;
    frames(1);
    EXPECT_TRUE(logs.contains("info: Players Connected"));
    // Read from the probe, as `manager` may no longer be used once the start has ended its scene.
    // Closing and hiding the room keeps further players out, and a buffered call also reaches a
    // client that joins late.
    EXPECT_EQ(StatusProbe::last, "connecting to room");
    EXPECT_TRUE(room.requested("open 0"));
    EXPECT_TRUE(room.requested("visible 0"));
    ASSERT_EQ(room.calls.size(), 1u);
    EXPECT_EQ(room.calls[0].method, "LoadScene");
    EXPECT_EQ(room.calls[0].target, RpcTarget::AllBuffered);
    EXPECT_EQ(room.calls[0].args, RpcArgs{1});
    EXPECT_TRUE(room.requested("loadScene 2")) << "the master's own handler runs at once";
    frames(1);
    EXPECT_EQ(activeScene(), "Scene02");
    EXPECT_TRUE(ConnectAndJoinRandom::MultiplayerGame);
}

TEST_F(Connection, QuickMatchAloneFor15SecondsFallsBackOfflineInTheChosenEnvironment) {
    saved->setString("LobbyName", "MultiplayerLobby");
    // Differs from the room's EnvNumber, which enterRoom leaves at "0". Ending in Scene02 proves
    // that the offline match uses the player's own choice.
    saved->setInt("Env", 1);
    menu();
    enterRoom(1, true);
    // 894 frames, just under the limit of 900; the 12 that follow bring it to 906.
    seconds(14.9);
    EXPECT_FALSE(room.requested("leave"));
    seconds(0.2);
    EXPECT_EQ(StatusProbe::last, "Connected to other player, Starting game ..");
    EXPECT_TRUE(room.requested("leave"));
    EXPECT_FALSE(ConnectAndJoinRandom::MultiplayerGame);
    frames(1);
    EXPECT_EQ(activeScene(), "Scene02");
}

TEST_F(Connection, ANonMasterWaitsForLoadSceneAndLoadsTheRoomsEnvironment) {
    saved->setString("LobbyName", "MultiplayerLobby");
    ConnectAndJoinRandom& manager = menu();
    enterRoom(2, false);
    frames(5);
    EXPECT_TRUE(room.calls.empty()) << "only the master starts";
    // Plays the master's call. Environment 0 leads to Scene01, since scene indices are one higher
    // than environment numbers.
    deliverRpc(*manager.gameObject().getComponent<NetworkIdentity>(), "LoadScene", {0});
    frames(1);
    EXPECT_EQ(activeScene(), "Scene01");
}

TEST_F(Connection, LoadSceneFromAnotherClientMustNameAnEnvironment) {
    ConnectAndJoinRandom& manager = menu();
    auto& identity = *manager.gameObject().getComponent<NetworkIdentity>();
    // In turn: no argument, text instead of a number, a number below the range and one above it.
    // None may leave the menu.
    for (const RpcArgs& args : {RpcArgs{}, RpcArgs{std::string("1")}, RpcArgs{-1}, RpcArgs{7}}) {
        deliverRpc(identity, "LoadScene", args);
        frames(1);
        EXPECT_EQ(activeScene(), "Scene0");
    }
    EXPECT_TRUE(logs.contains("names no environment"));
}

TEST_F(Connection, FriendsRoomCountsDownFromTwoPlayersAndStartsAtOnceWithFour) {
    struct Case {
        int players;
        double startsAfter;
    };
    // With two or three players nothing is sent after 895 frames, and the call is out by 907. With
    // four it goes out in the first frame. The player count holds frame after frame, so exactly
    // one call also shows that the countdown is not started again.
    for (Case c : {Case{2, 15}, Case{3, 15}, Case{4, 0}}) {
        SCOPED_TRACE(c.players);
        saved->setString("LobbyName", "PlayingWithFriend");
        ConnectAndJoinRandom& manager = menu();
        room.clearLog();
        enterRoom(c.players, true);
        EXPECT_EQ(saved->getInt("RoomCreated"), 1);
        frames(1);
        if (c.startsAfter > 0) {
            EXPECT_EQ(manager.connectionInformation, "Connecting to Server. . .");
            seconds(c.startsAfter - 0.1);
            EXPECT_TRUE(room.calls.empty());
            seconds(0.2);
        }
        ASSERT_EQ(room.calls.size(), 1u) << "one countdown, one LoadScene";
        EXPECT_EQ(room.calls[0].method, "LoadScene");
        frames(1);
        EXPECT_EQ(activeScene(), "Scene01");
        MultiplayerClient::setCurrent(&room);
    }
}

TEST_F(Connection, FriendsRoomTellsNobodyCameAt40SecondsAndFallsBackAt540) {
    saved->setString("LobbyName", "PlayingWithFriend");
    ConnectAndJoinRandom& manager = menu();
    enterRoom(1, true);
    // The waits add up to 39.9, 40.1, 539.9 and 540.2 seconds, one pair on either side of each
    // limit. The message at 40 seconds is only a text: the player stays in the room until 540.
    seconds(39.9);
    EXPECT_EQ(manager.connectionInformation, "Connecting to Server. . .");
    seconds(0.2);
    EXPECT_EQ(manager.connectionInformation, "No Friend Joined, Please Try Again");
    seconds(499.8);
    EXPECT_FALSE(room.requested("leave"));
    seconds(0.3);
    EXPECT_TRUE(room.requested("leave"));
    EXPECT_FALSE(ConnectAndJoinRandom::MultiplayerGame);
    frames(1);
    EXPECT_EQ(activeScene(), "Scene01");
}

TEST_F(Connection, ACountdownOfAPlayerWhoBackedOutSendsNothing) {
    saved->setString("LobbyName", "PlayingWithFriend");
    menu();
    enterRoom(2, true);
    frames(1);
    // Only this changes: the count is still two and the client still master, so being out of the
    // room is what must stop the call when the 15 seconds end.
    room.joined = false;
    seconds(16);
    EXPECT_TRUE(room.calls.empty());
    EXPECT_EQ(activeScene(), "Scene0");
}

TEST_F(Connection, AFriendBackingOutOfTheCountdownStopsItAndTheNextFriendStartsAfresh) {
    saved->setString("LobbyName", "PlayingWithFriend");
    menu();
    enterRoom(2, true);
    seconds(10);
    room.players = 1;  // the friend pressed back
    seconds(10);
    EXPECT_TRUE(room.calls.empty()) << "the creator is not sent into a match alone";
    EXPECT_EQ(activeScene(), "Scene0");
    room.players = 2;
    seconds(14.8);
    EXPECT_TRUE(room.calls.empty()) << "a full countdown for the new friend";
    seconds(0.3);
    ASSERT_EQ(room.calls.size(), 1u);
    EXPECT_EQ(room.calls[0].method, "LoadScene");
}

TEST_F(Connection, TheWaitingPanelNamesTheRoomItsPlayersAndTheCountdown) {
    saved->setString("LobbyName", "PlayingWithFriend");
    saved->setString("PlayerName", "Ann");
    ConnectAndJoinRandom& manager = menu();
    EXPECT_EQ(room.nickName, "Ann") << "the saved name travels as the nick name";
    room.name = "party1";
    room.capacity = 4;
    room.names = {{1, "Ann"}, {2, "Bob"}};
    enterRoom(1, true);
    frames(1);
    EXPECT_EQ(manager.connectionInformation, "Connecting to Server. . .");
    EXPECT_EQ(manager.roomDetail, "Room party1 - 1 of 4 - waiting for friends");
    EXPECT_EQ(manager.roomPlayers, "Ann");
    seconds(41);
    EXPECT_EQ(manager.connectionInformation, "No Friend Joined, Please Try Again");
    EXPECT_EQ(manager.roomDetail, "Room party1 - 1 of 4 - friends can still join");
    room.players = 3;
    frames(1);
    EXPECT_EQ(manager.roomDetail, "Room party1 - 3 of 4 - starting in 15 s");
    seconds(3);
    EXPECT_EQ(manager.roomDetail, "Room party1 - 3 of 4 - starting in 12 s");
    EXPECT_EQ(manager.roomPlayers, "Ann, Bob, Player 3");
}

TEST_F(Connection, BackingOutOfAQuickMatchEndsItsFallBack) {
    saved->setString("LobbyName", "MultiplayerLobby");
    ConnectAndJoinRandom& manager = menu();
    enterRoom(1, true);
    seconds(5);
    manager.cancelWaits();  // the multiplayer back button
    room.clearLog();
    saved->setString("LobbyName", "PlayingWithFriend");
    enterRoom(1, true);  // the next room, a friends' room of one
    seconds(12);
    EXPECT_FALSE(room.requested("leave")) << "the old wait does not fire in the next room";
    EXPECT_EQ(activeScene(), "Scene0");
    EXPECT_TRUE(ConnectAndJoinRandom::MultiplayerGame);
}

TEST_F(Connection, QuittingClearsTheRoomMark) {
    menu();
    // Set after start-up, so only the shutdown can be what clears it.
    saved->setInt("RoomCreated", 1);
    engine.shutdown();
    EXPECT_EQ(saved->getInt("RoomCreated"), 0);
}

}  // namespace
}  // namespace hs::test
