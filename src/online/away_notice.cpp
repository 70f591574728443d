#include "online/away_notice.hpp"

#include "online/player_names.hpp"
#include "platform/services/services.hpp"

namespace hs {

void AwayNotice::awake() {
    MultiplayerClient::current().addListener(*this);
}

void AwayNotice::onDestroy() {
    MultiplayerClient::current().removeListener(*this);
}

void AwayNotice::onPlayerAway(int actorNumber, bool away) {
    if (actorNumber == MultiplayerClient::current().localActorNumber())
        Services::device().toast(away ? "Connection lost: reconnecting. . ." : "Connected again");
    else
        Services::device().toast(playerDisplayName(actorNumber) +
                                 (away ? " is reconnecting. . ." : " is back"));
}

}  // namespace hs
