#pragma once
// Where the game's data files are: the configured directory, else the installed ones beside
// the binary, else the source tree's assets.
#include <filesystem>
#include <string>

namespace hs {

void setAssetsDirectory(const std::filesystem::path& dir);
std::filesystem::path assetsDirectory();
// "scenes/scene01.json" -> "<assets>/scenes/scene01.json"
std::string assetPath(const std::string& relative);

}  // namespace hs
