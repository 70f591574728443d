#pragma once
// A scripted room of the multiplayer service for tests.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.hpp"
#include "platform/network/multiplayer.hpp"

namespace hs::test {

// A room of the multiplayer service as one client sees it: it owns what it creates, and its
// remote calls reach this client's copies (the sender runs its own handler at once).
class ScriptedRoom : public MultiplayerClient {
public:
    struct Call {
        std::string method;
        RpcTarget target;
        int actor;
    };
    int players = 2;
    int localActor = 1;
    bool master = true;
    std::vector<Call> calls;

    bool connected() const override { return true; }
    bool joined = true;
    bool inRoom() const override { return joined; }
    bool isMasterClient() const override { return master; }
    int localActorNumber() const override { return localActor; }
    int playerCount() const override { return players; }
    void leaveRoom() override {}
    GameObject* instantiate(std::string_view name, Vec3 position, Quat rotation, int) override {
        return copyOwnedBy(localActor, name, position, rotation);
    }
    void rpc(NetworkIdentity& identity, std::string_view method, RpcTarget target,
             int actor) override {
        calls.push_back({std::string(method), target, actor});
        if (target != RpcTarget::Player || actor == localActor) deliverRpc(identity, method);
    }
    // This client's copy of a character that `owner` created.
    static GameObject* copyOwnedBy(int owner, std::string_view name, Vec3 position = {},
                                   Quat rotation = {}) {
        GameObject* copy = Engine::current().instantiate(name, position, rotation);
        if (copy)
            if (auto* id = copy->getComponent<NetworkIdentity>()) id->ownerActor = owner;
        return copy;
    }
};

}  // namespace hs::test
