#include "platform/network/multiplayer.hpp"

#include "platform/behaviour.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace hs {

namespace {

// No service: every call stays on this machine.
class OfflineClient final : public MultiplayerClient {
public:
    bool connected() const override { return false; }
    bool inRoom() const override { return false; }
    bool isMasterClient() const override { return true; }
    int localActorNumber() const override { return 1; }
    int playerCount() const override { return 0; }
    void leaveRoom() override {}
    GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                            int) override {
        GameObject* copy = Engine::current().instantiate(templateName, position, rotation);
        if (copy)
            if (auto* id = copy->getComponent<NetworkIdentity>())
                id->ownerActor = localActorNumber();
        return copy;
    }
    void rpc(NetworkIdentity& identity, std::string_view method, RpcTarget target,
             int actorNumber) override {
        if (target != RpcTarget::Player || actorNumber == localActorNumber())
            deliverRpc(identity, method);
    }
};

OfflineClient gOffline;
MultiplayerClient* gClient = &gOffline;

}  // namespace

MultiplayerClient& MultiplayerClient::current() {
    return *gClient;
}
void MultiplayerClient::setCurrent(MultiplayerClient* client) {
    gClient = client ? client : &gOffline;
}

bool deliverRpc(NetworkIdentity& identity, std::string_view method) {
    for (Behaviour* b : identity.gameObject().getComponents<Behaviour>())
        if (b->hasHandler(method)) return b->callHandler(method);
    log::error("Remote call " + std::string(method) + " has no handler on " + identity.name());
    return false;
}

bool NetworkIdentity::isMine() const {
    const MultiplayerClient& c = MultiplayerClient::current();
    return ownerActor == 0 ? c.isMasterClient() : ownerActor == c.localActorNumber();
}

}  // namespace hs
