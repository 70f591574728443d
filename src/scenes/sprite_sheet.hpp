#pragma once
// The game's pictures, made at start-up and registered in RuntimeSprites under the sprite
// names the interface uses: icons from the icon font, and pictures painted here (coin,
// portraits, the two worlds, the tutorial arrow, the house ad's promotion).
#include <string>

namespace hs {

// Registers every sprite; an icon font that cannot be read leaves the icons out (their
// pictures draw as plain tinted rectangles) and says so in `warning`.
void registerGameSprites(std::string& warning);

}  // namespace hs
