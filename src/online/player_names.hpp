#pragma once
// Online, people are named as they named themselves: the saved "PlayerName" (or, without one,
// the signed-in user's name) travels to the room as the player's nick name.
#include <string>

namespace hs {

// The nick name this player goes by in rooms; `signedInName` when no "PlayerName" is saved.
std::string ownNickName(const std::string& signedInName);
// A player of the current room by name; "Player N" when it gave none.
std::string playerDisplayName(int actorNumber);

}  // namespace hs
