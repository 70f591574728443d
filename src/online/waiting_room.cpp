// The waiting room: what joining a room does, the master client's per-frame check that
// starts the match, and the waits that fall back to an offline match when nobody comes.
#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "match/saved_keys.hpp"
#include "online/connect_and_join_random.hpp"
#include "online/player_names.hpp"
#include "online/remote_calls.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"

namespace hs {

namespace {

constexpr int kQuickMatchPlayers = 2;
constexpr int kFriendsStartAtOnce = 4;
constexpr int kFriendsStartCountdown = 2;
constexpr float kQuickMatchWaitSeconds = 15;
constexpr float kFriendsNoticeSeconds = 40;
// Counted from the notice, not from joining: 40 + 500 = 540 seconds in all.
constexpr float kFriendsFallBackSeconds = 500;
constexpr int kFirstGameplayScene = 1;  // environment j plays in scene j + 1

MultiplayerClient& client() {
    return MultiplayerClient::current();
}

bool lobbyIs(const char* name) {
    return keys::LobbyName.get() == name;
}

}  // namespace

void ConnectAndJoinRandom::onJoinedRoom() {
    log::info("Joined Room");
    friendsNoticeShown_ = false;
    markStatus("Playing");
    if (lobbyIs("PlayingWithFriend")) {
        keys::RoomCreated.set(1);
        connectionInformation = "Connecting to Server. . .";
        MultiplayerGame = true;
        wait_ = startSequence(WaitingForFriends());
        return;
    }
    // Set once, not updated while waiting.
    connectionInformation =
        "Waiting For Other Players:  " + std::to_string(client().playersOnline()) + "  Online";
    MultiplayerGame = true;
    wait_ = startSequence(WaitingForPlayers());
}

void ConnectAndJoinRandom::update() {
    MultiplayerClient& service = client();
    if (service.connected() && service.inRoom() && service.isMasterClient()) masterCheck();
    describeRoom();
}

void ConnectAndJoinRandom::describeRoom() {
    roomDetail.clear();
    roomPlayers.clear();
    if (!client().inRoom() || !lobbyIs("PlayingWithFriend")) return;
    const int players = client().playerCount();
    std::string when = "waiting for friends";
    if (loadingLevelRunning_ && client().isMasterClient())
        when = fmt::format("starting in {:.0f} s",
                           std::max(0.0, std::ceil(countdownEnds_ - Time::time())));
    else if (players >= kFriendsStartCountdown)
        when = "starting soon";
    else if (friendsNoticeShown_)
        when = "friends can still join";
    roomDetail = fmt::format("Room {} - {} of {} - {}", client().roomName(), players,
                             client().maxPlayers(), when);
    for (int actor : client().playerActors())
        roomPlayers += (roomPlayers.empty() ? "" : ", ") + playerDisplayName(actor);
}

void ConnectAndJoinRandom::masterCheck() {
    const int players = client().playerCount();
    // In the quick-match lobby two players start the match. Under any other lobby name the
    // friends' rules below apply.
    if (lobbyIs("MultiplayerLobby")) {
        if (players >= kQuickMatchPlayers) startMatchNow();
        return;
    }
    // Four start at once, even during a countdown; two or three start the 15-second countdown. The
    // running flag matters because this check runs every frame and would otherwise start a new
    // countdown each time.
    if (players >= kFriendsStartAtOnce)
        startMatchNow();
    else if (players >= kFriendsStartCountdown && !loadingLevelRunning_)
        startSequence(LoadingLevel());
}

void ConnectAndJoinRandom::startMatchNow() {
    log::info("Players Connected");
    // Closing comes before the call so that nobody can still enter a room whose match is starting.
    closeRoom();
    connectionInformation = "Starting Game";
    sendLoadScene();
}

void ConnectAndJoinRandom::sendLoadScene() {
    // Read from the room, not from this client's saved Env, so the creator's choice holds whoever
    // is master.
    const int env = envNumber();
    connectionInformation = "connecting to room";
    if (auto* identity = gameObject().getComponent<NetworkIdentity>())
        identity->rpc(rpc::kLoadScene, RpcTarget::AllBuffered, 0, {env});
}

void ConnectAndJoinRandom::closeRoom() {
    client().setRoomOpen(false);
    client().setRoomVisible(false);
}

int ConnectAndJoinRandom::envNumber() const {
    const std::string text = client().roomProperty("EnvNumber").value_or("");
    int env = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), env);
    // The whole text must be a number: "1" gives 1, while "1a" stops at the letter and is refused.
    // A missing property becomes empty text, which fails to parse and also gives 0.
    if (error != std::errc{} || end != text.data() + text.size()) {
        log::error("Room property EnvNumber \"" + log::excerpt(text, 40) +
                   "\" is not a number; playing the jungle");
        return 0;
    }
    return env;
}

void ConnectAndJoinRandom::LoadScene(int j) {
    // Another client's call decides which scene loads here: only the two environments.
    if (j < 0 || !Engine::current().hasScene(j + kFirstGameplayScene)) {
        log::error("LoadScene " + std::to_string(j) + " names no environment; ignored");
        return;
    }
    client().loadScene(j + kFirstGameplayScene);
}

Sequence ConnectAndJoinRandom::LoadingLevel() {
    if (!client().connected()) co_return;
    loadingLevelRunning_ = true;
    countdownEnds_ = Time::time() + countdownSeconds;
    // A friend who backs out stops the countdown: the creator waits for another friend, and
    // is never sent into a match alone. The next friend starts a countdown of its own.
    co_await WaitUntil{[this] {
        return Time::time() >= countdownEnds_ || !client().inRoom() ||
               client().playerCount() < kFriendsStartCountdown;
    }};
    loadingLevelRunning_ = false;
    if (!client().inRoom() || client().playerCount() < kFriendsStartCountdown) co_return;
    sendLoadScene();
    closeRoom();
}

Sequence ConnectAndJoinRandom::WaitingForPlayers() {
    co_await WaitForSeconds{kQuickMatchWaitSeconds};
    if (client().inRoom() && client().playerCount() <= 1 && !challengeRoom_)
        fallBackOffline("Connected to other player, Starting game ..");
}

Sequence ConnectAndJoinRandom::WaitingForFriends() {
    co_await WaitForSeconds{kFriendsNoticeSeconds};
    connectionInformation = "No Friend Joined, Please Try Again";
    friendsNoticeShown_ = true;
    co_await WaitForSeconds{kFriendsFallBackSeconds};
    if (client().inRoom() && client().playerCount() <= kFriendsStartAtOnce - 1 && !challengeRoom_)
        fallBackOffline("No Friend Joined, Please Try Again");
}

void ConnectAndJoinRandom::fallBackOffline(const char* status) {
    connectionInformation = status;
    client().leaveRoom();
    // The room's property is out of reach after leaving, so the saved choice is used: 0 loads
    // scene 1, other values load scene 2, in line with the j + 1 rule.
    SceneManager::loadScene(keys::Env.get() != 0 ? 2 : 1);
    MultiplayerGame = false;
}

}  // namespace hs
