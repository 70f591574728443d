#pragma once
// Collision layers of the game's scenes.
namespace hs {

constexpr int kDefaultLayer = 0;
constexpr int kWaterLayer = 4;
constexpr int kFoliageLayer = 8;  // walked through by characters, ignored by the camera
constexpr int kCharacterLayer = 9;

}  // namespace hs
