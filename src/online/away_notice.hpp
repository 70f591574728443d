#pragma once
// Online, a player whose line goes down keeps its seat and its character for a while: the
// others are told that it is reconnecting, and again when it is back, so a character standing
// still is not taken for a player who gave up. The player itself is told that its connection
// is being taken back.
#include "platform/behaviour.hpp"
#include "platform/network/multiplayer.hpp"

namespace hs {

class AwayNotice : public Behaviour, public MultiplayerListener {
public:
    void awake() override;
    void onDestroy() override;
    void onPlayerAway(int actorNumber, bool away) override;
};

}  // namespace hs
