#include "match/role_banner.hpp"

#include <fmt/format.h>

#include <cmath>

#include "match/game_manager.hpp"
#include "online/connect_and_join_random.hpp"
#include "online/player_names.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/ui/label.hpp"

namespace hs {

const ScreenFields& RoleBanner::screenFields() {
    static const ScreenFields fields = [] {
        ScreenFields f;
        f("hideTitle", &RoleBanner::hideTitle);
        f("waitTitle", &RoleBanner::waitTitle);
        return f;
    }();
    return fields;
}

void RoleBanner::start() {
    if (!ConnectAndJoinRandom::MultiplayerGame) return;
    if (waitTitle)
        waitTitle->text = fmt::format("You are the seeker: count to {:.0f}",
                                      std::ceil(GameManager::onlineHideTime));
    if (hideTitle)
        hideTitle->text = "Hide! " +
                          playerDisplayName(MultiplayerClient::current().masterActorNumber()) +
                          " is seeking";
}

}  // namespace hs
