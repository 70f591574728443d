/*
 * Keeps one process-wide base directory, preset at compile time, to which relative file names are
 * joined.
 */
#include "scenes/assets.hpp"

namespace hs {

namespace {
std::filesystem::path gAssets = HS_ASSETS_DIR;
}

void setAssetsDirectory(const std::filesystem::path& dir) {
    gAssets = dir;
}
std::filesystem::path assetsDirectory() {
    return gAssets;
}
std::string assetPath(const std::string& relative) {
    return (gAssets / relative).string();
}

}  // namespace hs
