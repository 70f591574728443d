#pragma once
// The state of network-created characters: this client's own objects send their position,
// rotation and animator bools several times a second, and the copies of other clients'
// objects follow theirs smoothly, drawn a little in the past between the two samples around
// that moment.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/network/multiplayer.hpp"
#include "protocol/messages.hpp"

namespace hs {

class StateSync {
public:
    struct Settings {
        double sendsPerSecond = 20;
        // How far in the past copies are drawn: two send intervals, so one lost or late update
        // still finds a sample after the drawn moment.
        double delaySeconds = 0.1;
    };

    explicit StateSync(Settings settings) : settings_(settings) {}

    void addOwned(NetworkIdentity& identity) { owned_.emplace_back(identity); }
    void addRemote(NetworkIdentity& identity) { remote_[identity.viewId].identity = identity; }
    void forget(int viewId) { remote_.erase(viewId); }
    void clear();

    // The updates to send now (none between send intervals), stamped with `now`.
    std::vector<protocol::State> due(double now);
    void received(const protocol::State& state, double now);
    // Moves every copy to where its owner was `delaySeconds` ago.
    void apply(double now);

private:
    struct Sample {
        double time;  // on this client's clock
        Vec3 position;
        Quat rotation;
        std::uint32_t bools;
    };
    struct Remote {
        Ref<NetworkIdentity> identity;
        std::deque<Sample> samples;
        // This clock minus the owner's, from the quickest update seen: later ones were only
        // delayed more on the way.
        double offset = 0;
        bool hasOffset = false;
        std::uint32_t appliedBools = 0;
        bool appliedAny = false;
    };

    static void applyBools(GameObject& object, Remote& remote, std::uint32_t bools);

    Settings settings_;
    std::vector<Ref<NetworkIdentity>> owned_;
    std::map<int, Remote> remote_;
    double nextSend_ = 0;
};

}  // namespace hs
