#pragma once
// The game's pictures, registered at start-up in RuntimeSprites under the sprite names the
// interface uses and made when first shown (a headless run never shows one): icons from the
// icon font, pictures painted here (coin, portraits, the tutorial arrow, the house ad's
// promotion) and the worlds as the game's own renderer draws them, read from the assets.
#include <string>
#include <string_view>
#include <vector>

namespace hs {

// The mode selection's pictures of the worlds: each scene drawn by the game's renderer from
// above (tools/world_pictures, run by scripts/world-pictures), shipped as a PNG in the assets.
struct WorldPicture {
    const char* scene;   // "Scene01"
    const char* sprite;  // the name the mode selection shows it by
    const char* file;    // under the assets directory
};
inline constexpr WorldPicture kWorldPictures[] = {
    {"Scene01", "env_jungle", "menu/env_jungle.png"},
    {"Scene02", "env_island", "menu/env_island.png"},
};
// Twice the size the mode selection shows them at (480x280 canvas units), for large screens.
inline constexpr int kWorldPictureWidth = 960, kWorldPictureHeight = 560;

// Registers every sprite and returns one line for each picture that cannot be had: an icon
// font that cannot be read leaves the icons out (their pictures draw as plain tinted
// rectangles); a world picture that is missing, unreadable or cut short is replaced by a
// painted one (one damaged inside is logged when first shown, and replaced too).
std::vector<std::string> registerGameSprites();

// Whether registerGameSprites makes a picture of that name (layout files are checked with it).
bool isGameSprite(std::string_view name);

}  // namespace hs
