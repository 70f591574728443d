/*
 * Turns a client's callbacks into strings kept in the order of arrival, so a test can compare a
 * whole sequence or poll saw() until an event has come. An argument follows the name after a
 * space, as in "entered 2" or "failed ConnectFailed".
 */
#pragma once
// The events a relay client raises for the game, recorded by name.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/network/multiplayer.hpp"

namespace hs {

// Records the events of one client, by name.
struct Recorder : MultiplayerListener {
    std::vector<std::string> events;
    // Optional; runs inside the callback and after the event is recorded, so a test can reconnect
    // from it and already find the event in the list.
    std::function<void(DisconnectCause)> whenDisconnected;
    void onConnectedToMaster() override { events.push_back("connected"); }
    void onFailedToConnect(DisconnectCause c) override {
        events.push_back("failed " + std::string(causeName(c)));
    }
    void onDisconnected(DisconnectCause c) override {
        events.push_back("disconnected " + std::string(causeName(c)));
        if (whenDisconnected) whenDisconnected(c);
    }
    void onJoinedLobby() override { events.push_back("lobby"); }
    void onCreatedRoom() override { events.push_back("created"); }
    void onJoinedRoom() override { events.push_back("joined"); }
    void onJoinRoomFailed(RoomError e) override {
        events.push_back("join failed " + std::string(roomErrorName(e)));
    }
    void onCreateRoomFailed(RoomError e) override {
        events.push_back("create failed " + std::string(roomErrorName(e)));
    }
    void onLeftRoom() override { events.push_back("left"); }
    void onPlayerEnteredRoom(int a) override { events.push_back("entered " + std::to_string(a)); }
    void onPlayerLeftRoom(int a) override { events.push_back("player left " + std::to_string(a)); }
    void onMasterClientSwitched(int a) override { events.push_back("master " + std::to_string(a)); }
    // Compares whole strings: "entered" alone doesn't find "entered 2".
    bool saw(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    long count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }
};

}  // namespace hs
