#include "online/player_names.hpp"

#include "match/saved_keys.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/saved_state.hpp"

namespace hs {

std::string ownNickName(const std::string& signedInName) {
    const std::string saved = keys::PlayerName.get();
    return saved.empty() ? signedInName : saved;
}

std::string playerDisplayName(int actorNumber) {
    std::string name = MultiplayerClient::current().playerName(actorNumber);
    return name.empty() ? "Player " + std::to_string(actorNumber) : name;
}

}  // namespace hs
