#pragma once
// A scripted multiplayer service for tests: one client's view of the service, whose state the
// test sets directly and whose events the test fires. Requests are recorded, not answered.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.hpp"
#include "platform/network/multiplayer.hpp"

namespace hs::test {

class ScriptedRoom : public MultiplayerClient {
public:
    struct Call {
        std::string method;
        RpcTarget target;
        int actor;
        RpcArgs args;
    };
    // "connect 2.7", "disconnect", "joinLobby", "create NAME", "join NAME",
    // "joinOrCreate NAME", "leave", "open 0", "visible 0", "loadScene 2".
    struct Request {
        std::string what;
        RoomOptions options;
    };

    // Connection and lobby.
    bool isConnected = true;
    bool isConnecting = false;
    bool lobby = true;
    bool lobbyStatistics = false;
    int online = 0;
    std::vector<RoomInfo> rooms;
    std::string nickName, user;

    // The room.
    bool joined = true;
    std::string name = "room";
    int players = 2;
    int capacity = 2;
    bool open = true, visible = true;
    std::map<std::string, std::string> properties;
    int localActor = 1;
    bool master = true;
    // Actor numbers in the room; empty: 1 to `players`. The master is the lowest of them
    // unless `masterActor` says otherwise.
    std::vector<int> actors;
    int masterActor = 0;
    std::map<int, std::string> names;

    std::vector<Call> calls;
    std::vector<Request> requests;

    // Fires an event at the listeners, as the real client does from service().
    void fire(const std::function<void(MultiplayerListener&)>& event) { notify(event); }
    // Leaves the requests and calls recorded so far behind.
    void clearLog() {
        calls.clear();
        requests.clear();
    }
    bool requested(std::string_view what) const {
        for (const Request& r : requests)
            if (r.what == what) return true;
        return false;
    }

    bool connectUsingSettings(std::string_view gameVersion) override {
        record("connect " + std::string(gameVersion));
        isConnecting = true;
        return true;
    }
    void disconnect() override { record("disconnect"); }
    bool connected() const override { return isConnected; }
    bool connecting() const override { return isConnecting; }
    void setLobbyStatistics(bool on) override { lobbyStatistics = on; }
    int playersOnline() const override { return online; }
    void service() override {}
    void setNickName(std::string n) override { nickName = std::move(n); }
    void setUserId(std::string id) override { user = std::move(id); }
    const std::string& userId() const override { return user; }
    void joinLobby() override { record("joinLobby"); }
    bool inLobby() const override { return lobby; }
    const std::vector<RoomInfo>& roomList() const override { return rooms; }
    void createRoom(std::string_view n, const RoomOptions& o) override {
        record("create " + std::string(n), o);
    }
    void joinRoom(std::string_view n) override { record("join " + std::string(n)); }
    void joinOrCreateRoom(std::string_view n, const RoomOptions& o) override {
        record("joinOrCreate " + std::string(n), o);
    }
    void leaveRoom() override { record("leave"); }
    bool inRoom() const override { return joined; }
    std::string roomName() const override { return joined ? name : ""; }
    int playerCount() const override {
        return joined ? (actors.empty() ? players : static_cast<int>(actors.size())) : 0;
    }
    int maxPlayers() const override { return joined ? capacity : 0; }
    std::optional<std::string> roomProperty(std::string_view key) const override {
        auto it = properties.find(std::string(key));
        if (!joined || it == properties.end()) return {};
        return it->second;
    }
    void setRoomOpen(bool o) override {
        open = o;
        record(o ? "open 1" : "open 0");
    }
    void setRoomVisible(bool v) override {
        visible = v;
        record(v ? "visible 1" : "visible 0");
    }
    bool isMasterClient() const override { return master; }
    int localActorNumber() const override { return localActor; }
    int masterActorNumber() const override {
        if (masterActor) return masterActor;
        if (master) return localActor;
        auto all = playerActors();
        return all.empty() ? 0 : all.front();
    }
    std::vector<int> playerActors() const override {
        if (!joined) return {};
        if (!actors.empty()) return actors;
        std::vector<int> all;
        for (int a = 1; a <= players; ++a) all.push_back(a);
        return all;
    }
    std::string playerName(int actor) const override {
        auto it = names.find(actor);
        return it == names.end() ? std::string() : it->second;
    }
    GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                            int) override {
        return copyOwnedBy(localActor, templateName, position, rotation);
    }
    // The sender runs its own handler at once (and is the target of a call to its player).
    void rpc(NetworkIdentity& identity, std::string_view method, RpcTarget target, int actor,
             RpcArgs args) override {
        calls.push_back({std::string(method), target, actor, args});
        if (target != RpcTarget::Player || actor == localActor) deliverRpc(identity, method, args);
    }
    void loadScene(int buildIndex) override {
        record("loadScene " + std::to_string(buildIndex));
        Engine::current().loadScene(buildIndex);
    }

    // This client's copy of a network template that `owner` created.
    static GameObject* copyOwnedBy(int owner, std::string_view templateName, Vec3 position = {},
                                   Quat rotation = {}) {
        GameObject* copy = Engine::current().instantiateNetworked(templateName, position, rotation);
        if (copy)
            if (auto* id = copy->getComponent<NetworkIdentity>()) id->ownerActor = owner;
        return copy;
    }

private:
    void record(std::string what, RoomOptions options = {}) {
        requests.push_back({std::move(what), std::move(options)});
    }
};

}  // namespace hs::test
