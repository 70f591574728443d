#pragma once
// The build's scenes by index: 0 the menu, 1 "Scene01" (jungle), 2 "Scene02" (island).
#include "platform/engine.hpp"

namespace hs {

constexpr int kMenuScene = 0;

// Registers every scene and template of the game with the engine.
void registerGameContent(Engine& engine);

}  // namespace hs
