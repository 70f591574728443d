/*
 * Builds the skin call names from their numbers and lists them after the four fixed names.
 */
#include "online/remote_calls.hpp"

#include <fmt/format.h>

namespace hs::rpc {

std::string skinCall(int model, int skin) {
    // Both numbers are padded to two digits: model 4 with skin 2 gives "SetChar04Material02".
    return fmt::format("SetChar{:02}Material{:02}", model, skin);
}

std::vector<std::string> remoteCallNames() {
    std::vector<std::string> names;
    for (std::string_view n :
         {kLoadScene, kSpawnMultiplayer, kMultiplayerGameEnd, kShowPlayersLeft})
        names.emplace_back(n);
    for (int model = 1; model <= kSkinModels; ++model)
        for (int skin = 1; skin <= kSkinsPerModel; ++skin) names.push_back(skinCall(model, skin));
    return names;
}

}  // namespace hs::rpc
