#pragma once
// The names of the remote calls clients of one room send each other: the game's only spelling
// of them. The relay refuses any name missing from its allow-list, the data file
// assets/online/remote_calls.txt, and a test holds that file and this table to the same names.
#include <string>
#include <string_view>
#include <vector>

namespace hs::rpc {

inline constexpr char kLoadScene[] = "LoadScene";
inline constexpr char kSpawnMultiplayer[] = "SpawnMultiplayer";
inline constexpr char kMultiplayerGameEnd[] = "MultiplayerGameEnd";
inline constexpr char kShowPlayersLeft[] = "ShowPlayersLeft";

inline constexpr int kSkinModels = 6, kSkinsPerModel = 3;
// "SetChar01Material01" .. "SetChar06Material03": a copy puts on that model's skin.
std::string skinCall(int model, int skin);

// Every name above, skin calls included, in the order of the allow-list file.
std::vector<std::string> remoteCallNames();

}  // namespace hs::rpc
